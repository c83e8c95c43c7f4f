// The X11 keyboard on a display of its own (xvfb-run): layouts set by setxkbmap, group
// switches and mapping changes made by other clients all reach it as events on its own
// connection, and each key then fires only the name it carries in the group in use.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/linux/keys/keyboard.h"
#include "platform/linux/x11_owners.h"

// Last: its macros clash with names in the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace keyvane {
namespace {

constexpr int kLeftOfU = 29, kLeftOfX = 52, kLeftOfS = 38, kRightOfTab = 24;

class X11Layouts : public testing::Test {
protected:
    // Held for the whole suite: a server whose last client leaves resets itself, and refuses
    // connections while it does.
    static void SetUpTestSuite() { keeper_.reset(XOpenDisplay(nullptr)); }
    static void TearDownTestSuite() { keeper_.reset(); }
    void SetUp() override {
        ASSERT_NE(injector_, nullptr) << "no display";
        ASSERT_TRUE(keys_.Connected());
        ASSERT_GE(keys_.EventDescriptor(), 0) << "no XInput 2.1 on this server";
    }
    void TearDown() override {
        if (!injector_) return;
        XkbLockGroup(injector_.get(), XkbUseCoreKbd, 0);
        XSync(injector_.get(), False);
    }
    // Waits for the keyboard's descriptor and takes its events until `done`: every change
    // must arrive as an event, since nothing here asks the server again.
    bool WaitFor(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            keys_.TakeEvents();
            if (done()) return true;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{keys_.EventDescriptor(), POLLIN, 0};
            poll(&p, 1, static_cast<int>(left.count()));
        }
    }
    void Layout(const std::string& layouts) {
        const std::string command = "setxkbmap -layout " + layouts;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    void Group(int group) {
        XkbLockGroup(injector_.get(), XkbUseCoreKbd, static_cast<unsigned>(group));
        XSync(injector_.get(), False);
        ASSERT_TRUE(WaitFor([&] { return keys_.Group() == group; })) << "group " << group << " never announced";
    }
    // Holds `keycode` and returns the names that are down, of `names`.
    std::string NamesDownWith(int keycode, const std::string& names) {
        XTestFakeKeyEvent(injector_.get(), static_cast<unsigned>(keycode), True, CurrentTime);
        XSync(injector_.get(), False);
        EXPECT_TRUE(WaitFor([&] { return keys_.AnyKeyDown(); })) << "keycode " << keycode << " never came down";
        keys_.Refresh();
        std::string down;
        for (const char name : names)
            if (keys_.IsDown(name)) down += name;
        XTestFakeKeyEvent(injector_.get(), static_cast<unsigned>(keycode), False, CurrentTime);
        XSync(injector_.get(), False);
        EXPECT_TRUE(WaitFor([&] { return !keys_.AnyKeyDown(); }));
        return down;
    }

    static inline UniqueDisplay keeper_;
    UniqueDisplay injector_{XOpenDisplay(nullptr)};
    X11Keyboard keys_{std::getenv("DISPLAY")};
};

TEST_F(X11Layouts, UsAndGermanFollowTheGroupInUse) {
    Layout("us,de");
    ASSERT_TRUE(WaitFor([&] { return NamesDownWith(kLeftOfU, "YZ") == "Y"; })) << "the new layout never seen";
    EXPECT_EQ(NamesDownWith(kLeftOfX, "YZ"), "Z");
    Group(1);
    EXPECT_EQ(NamesDownWith(kLeftOfU, "YZ"), "Z");
    EXPECT_EQ(NamesDownWith(kLeftOfX, "YZ"), "Y");
    Group(0);
    EXPECT_EQ(NamesDownWith(kLeftOfU, "YZ"), "Y");
}

TEST_F(X11Layouts, FrenchAndUsFollowTheGroupInUse) {
    Layout("fr,us");
    ASSERT_TRUE(WaitFor([&] { return NamesDownWith(kRightOfTab, "AQ") == "A"; })) << "the new layout never seen";
    EXPECT_EQ(NamesDownWith(kLeftOfS, "AQ"), "Q");
    EXPECT_EQ(NamesDownWith(10, "1&"), "1") << "French digits are on Shift";
    Group(1);
    EXPECT_EQ(NamesDownWith(kRightOfTab, "AQ"), "Q");
    EXPECT_EQ(NamesDownWith(kLeftOfS, "AQ"), "A");
}

// Another client's XChangeKeyboardMapping (xmodmap) reaches a connection that selected XKB's
// map events; Xlib's own XKB start-up keeps the core MappingNotify away from it.
TEST_F(X11Layouts, AMappingChangeByAnotherClientIsSeen) {
    Layout("us");
    ASSERT_TRUE(WaitFor([&] { return NamesDownWith(kRightOfTab, "QW") == "Q"; }));
    KeySym w[] = {XStringToKeysym("w"), XStringToKeysym("W")};
    XChangeKeyboardMapping(injector_.get(), kRightOfTab, 2, w, 1);
    XSync(injector_.get(), False);
    EXPECT_TRUE(WaitFor([&] { return NamesDownWith(kRightOfTab, "QW") == "W"; }));
    KeySym q[] = {XStringToKeysym("q"), XStringToKeysym("Q")};
    XChangeKeyboardMapping(injector_.get(), kRightOfTab, 2, q, 1);
    XSync(injector_.get(), False);
    EXPECT_TRUE(WaitFor([&] { return NamesDownWith(kRightOfTab, "QW") == "Q"; }));
}

}  // namespace
}  // namespace keyvane
