// The choice between the key sources: which one the keyboard reads, what the desktops are
// given, and what the user is told, with stand-ins for the desktops and no X display.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fakes.h"
#include "list_builder.h"
#include "platform/linux/keys/key_source.h"
#include "store/listfile.h"
#include "store/table.h"
#include "watcher/keys.h"

namespace keyvane {
namespace {

// A desktop that binds what the test says it binds.
class FakeDesktop : public DesktopBindings {
public:
    explicit FakeDesktop(Events e) : events(std::move(e)) {}
    std::string Name() const override { return "the test desktop"; }
    std::string Advice() const override { return "Bind them in its settings."; }
    void Bind(const std::vector<Combination>& wanted) override { binds.push_back(wanted); }
    void Grant(size_t count, std::map<std::string, std::string> why = {}) {
        const std::vector<Combination>& asked = binds.back();
        const std::vector<Combination> granted(asked.begin(), asked.begin() + static_cast<long>(count));
        keys_.Bind(granted);
        events.bound({granted, asked, false, asked.size(), std::move(why)});
    }
    Events events;
    std::vector<std::vector<Combination>> binds;
};

TEST(KeysSetting, KeyvaneKeysNamesAModeOrLeavesTheChoiceToTheSession) {
    struct {
        const char* value;
        KeysSetting::Mode forced;
        std::string unknown;
    } cases[] = {
        {nullptr, KeysSetting::Mode::Session, ""},  {"", KeysSetting::Mode::Session, ""},
        {"x11", KeysSetting::Mode::X11, ""},        {"portal", KeysSetting::Mode::Portal, ""},
        {"X11", KeysSetting::Mode::Session, "X11"}, {"wayland", KeysSetting::Mode::Session, "wayland"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        const KeysSetting s = ReadKeysSetting(c.value);
        EXPECT_EQ(s.forced, c.forced);
        EXPECT_EQ(s.unknown, c.unknown);
    }
}

// The time-out is a whole number of seconds that a timer can take in ms; anything else is
// said and replaced by the default, never wrapped into a negative or tiny wait.
TEST(KeysSetting, ThePortalsTimeOutIsARangeOfSecondsAndWhatIsOutsideItIsSaid) {
    struct {
        const char* value;
        int ms;
        bool complained;
    } cases[] = {
        {nullptr, 120000, false},
        {"", 120000, false},
        {"1", 1000, false},
        {"30", 30000, false},
        {"2147483", 2147483000, false},
        {"2147484", 120000, true},
        {"99999999999", 120000, true},
        {"0", 120000, true},
        {"-5", 120000, true},
        {"12s", 120000, true},
        {" 7", 120000, true},
        {"x", 120000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        std::string complaint;
        EXPECT_EQ(ReadPortalTimeoutMs(c.value, complaint), c.ms);
        EXPECT_EQ(!complaint.empty(), c.complained) << complaint;
    }
}

// A key source over the stand-ins, a list of two combinations, and what it tells.
struct Keys {
    explicit Keys(KeysSetting setting, bool wayland = true, int desktops = 1) {
        std::vector<DesktopCandidate> candidates;
        for (int i = 0; i < desktops; ++i) {
            candidates.push_back({KeysSetting::Mode::Portal, "asking desktop " + std::to_string(i),
                                  [this](DesktopBindings::Events e) {
                                      made.push_back(new FakeDesktop(std::move(e)));
                                      return std::unique_ptr<DesktopBindings>(made.back());
                                  },
                                  nullptr});
        }
        KeySource::Events events;
        events.tell = [this](const std::string& text) { told.push_back(text); };
        events.mode = [this](const std::string& note) { modes.push_back(note); };
        source = std::make_unique<KeySource>(setting, SessionDisplays{wayland, ""}, keyboard, locale,
                                             std::move(candidates), events);
        keyboard.OnKeyDown([this] { ++wakes; });
        LoadListBytes(table,
                      test::ListFile({test::ListRow("Probe", "/bin/true").Flags("0010").Key("K"),
                                      test::ListRow("Other", "/bin/true").Flags("0100").Key("F5")}),
                      locale);
    }
    void Start() { source->Bind(table); }

    test::FakeLocale locale;
    Keyboard keyboard;
    ShortcutTable table;
    std::vector<FakeDesktop*> made;  // owned by the source
    std::vector<std::string> told, modes;
    int wakes = 0;
    std::unique_ptr<KeySource> source;
};

TEST(KeySource, OutsideWaylandOrWithX11ForcedTheKeysComeFromX11AndAMissingDisplayIsTold) {
    for (const bool wayland : {false, true}) {
        SCOPED_TRACE(wayland ? "x11 forced on Wayland" : "an X11 session");
        Keys k(ReadKeysSetting(wayland ? "x11" : nullptr), wayland);
        EXPECT_TRUE(k.made.empty());
        EXPECT_EQ(k.source->Mode(), "X11 mode without a display: shortcuts off");
        EXPECT_FALSE(k.keyboard.Source().AnyKeyDown());
        EXPECT_TRUE(k.told.empty());  // told once the windows are up, at the first binding
        k.Start();
        ASSERT_EQ(k.told.size(), 1u);
        EXPECT_NE(k.told[0].find("DISPLAY is not set"), std::string::npos) << k.told[0];
        k.Start();
        EXPECT_EQ(k.told.size(), 1u);
    }
}

TEST(KeySource, OnWaylandTheDesktopsActivationsAreWhatTheKeyboardReadsAndWakeTheTick) {
    Keys k(ReadKeysSetting(nullptr));
    ASSERT_EQ(k.made.size(), 1u);
    FakeDesktop& desktop = *k.made[0];
    EXPECT_EQ(&k.keyboard.Source(), &desktop.Keys());
    EXPECT_EQ(k.source->Mode(), "asking desktop 0");
    k.Start();
    ASSERT_EQ(desktop.binds.size(), 1u);
    ASSERT_EQ(desktop.binds[0].size(), 2u);
    EXPECT_EQ(desktop.binds[0][0].id, "ctrl-k");
    EXPECT_EQ(desktop.binds[0][1].id, "alt-f5");
    desktop.Grant(2);
    EXPECT_TRUE(k.told.empty());
    EXPECT_EQ(k.source->Mode(), "Wayland mode: 2 of 2 shortcuts bound by the desktop");
    ASSERT_TRUE(desktop.Keys().Activate("ctrl-k"));
    EXPECT_EQ(k.wakes, 1);
    EXPECT_TRUE(k.keyboard.Source().AnyKeyDown());
}

// The box names what was not bound, once for the same combinations.
TEST(KeySource, WhatTheDesktopDidNotBindIsToldOnceAndFailuresAreTold) {
    Keys k(ReadKeysSetting(nullptr));
    k.Start();
    FakeDesktop& desktop = *k.made[0];
    desktop.Grant(1);
    ASSERT_EQ(k.told.size(), 1u);
    EXPECT_EQ(k.told[0],
              "The desktop bound 1 of the 2 shortcuts of the list. Not bound: Alt-F5 (Other).\n\nBind them in its "
              "settings.");
    EXPECT_EQ(k.source->Mode(), "Wayland mode: 1 of 2 shortcuts bound by the desktop");
    k.Start();
    desktop.Grant(1);
    EXPECT_EQ(k.told.size(), 1u);
    // Where the desktop says why, the box says it too.
    desktop.Grant(0, {{"ctrl-k", "the desktop uses it"}});
    ASSERT_EQ(k.told.size(), 2u);
    EXPECT_NE(k.told[1].find("Not bound: Ctrl-K (Probe; the desktop uses it), Alt-F5 (Other)."), std::string::npos)
        << k.told[1];
    k.told.pop_back();
    desktop.events.failed({"it did not answer", {desktop.binds[0][1]}, true});
    ASSERT_EQ(k.told.size(), 2u);
    EXPECT_EQ(k.told[1],
              "The test desktop did not take Keyvane's shortcuts: it did not answer.\n\nNot bound: Alt-F5 "
              "(Other).\n\nThe combinations bound before keep working; new ones wait until the desktop takes them (it "
              "is asked again at the next change of the list).");
}

// A desktop with nothing to give hands over to the next; the last one to X11 mode, which a
// forced desktop mode, or one that failed, explains in a box.
TEST(KeySource, ADesktopWithoutShortcutsHandsOverToTheNextAndTheLastToX11) {
    Keys k(ReadKeysSetting(nullptr), true, 2);
    k.Start();
    ASSERT_EQ(k.made.size(), 1u);
    k.made[0]->events.unavailable("no portal here", false);
    ASSERT_EQ(k.made.size(), 2u);
    EXPECT_EQ(&k.keyboard.Source(), &k.made[1]->Keys());
    ASSERT_EQ(k.made[1]->binds.size(), 1u);  // given the list at once
    EXPECT_TRUE(k.told.empty());
    k.made[1]->events.unavailable("it refused", true);
    EXPECT_EQ(k.source->Mode(), "X11 mode without a display: shortcuts off");
    ASSERT_EQ(k.told.size(), 1u);
    EXPECT_EQ(k.told[0].rfind("Keyvane cannot take its shortcuts from the test desktop: it refused.", 0), 0u)
        << k.told[0];
    // Its activations no longer reach the keyboard.
    k.made[1]->Keys().Bind(k.made[1]->binds[0]);
    k.made[1]->Keys().Activate("ctrl-k");
    EXPECT_EQ(k.wakes, 0);
    EXPECT_FALSE(k.keyboard.Source().IsDown(vk::LControl));

    // A failure is told even when a later desktop simply had none to give.
    Keys later(ReadKeysSetting(nullptr), true, 2);
    later.Start();
    later.made[0]->events.unavailable("it refused", true);
    later.made[1]->events.unavailable("none here", false);
    ASSERT_EQ(later.told.size(), 1u);
    EXPECT_EQ(later.told[0].rfind("Keyvane cannot take its shortcuts from the test desktop: it refused.", 0), 0u)
        << later.told[0];

    Keys forced(ReadKeysSetting("portal"), false);
    forced.Start();
    ASSERT_EQ(forced.made.size(), 1u);  // asked even outside a Wayland session
    forced.made[0]->events.unavailable("no portal here", false);
    ASSERT_EQ(forced.told.size(), 1u);
    EXPECT_EQ(forced.told[0].rfind("Keyvane cannot take its shortcuts from the test desktop: no portal here.", 0), 0u);
}

// A candidate may first check whether it can serve the session (GNOME Shell's version, for
// the portal): the list waits for the answer, a "no" hands over to the next, and a forced mode
// asks no check.
TEST(KeySource, ACandidatesCheckAnswersBeforeItIsMadeAndTheListWaitsForIt) {
    struct Checked {
        explicit Checked(const char* forced) {
            std::vector<DesktopCandidate> candidates;
            for (const KeysSetting::Mode mode : {KeysSetting::Mode::Portal, KeysSetting::Mode::Gnome}) {
                DesktopCandidate c{
                    mode, "asking desktop " + std::to_string(static_cast<int>(mode)),
                    [this](DesktopBindings::Events e) {
                        made.push_back(new FakeDesktop(std::move(e)));
                        return std::unique_ptr<DesktopBindings>(made.back());
                    },
                    [this](std::function<void(const std::string&)> answer) { answers.push_back(answer); }};
                candidates.push_back(std::move(c));
            }
            KeySource::Events events;
            events.tell = [this](const std::string& text) { told.push_back(text); };
            source = std::make_unique<KeySource>(ReadKeysSetting(forced), SessionDisplays{true, ""}, keyboard, locale,
                                                 std::move(candidates), events);
            LoadListBytes(table, test::ListFile({test::ListRow("Probe", "/bin/true").Flags("0010").Key("K")}), locale);
        }
        test::FakeLocale locale;
        Keyboard keyboard;
        ShortcutTable table;
        std::vector<FakeDesktop*> made;
        std::vector<std::function<void(const std::string&)>> answers;
        std::vector<std::string> told;
        std::unique_ptr<KeySource> source;
    };

    Checked k(nullptr);
    ASSERT_EQ(k.answers.size(), 1u);
    k.source->Bind(k.table);  // the windows are up before the answer
    EXPECT_TRUE(k.made.empty());
    EXPECT_TRUE(k.told.empty());  // no box of X11 mode meanwhile
    k.answers[0]("GNOME Shell 43.9 binds no shortcuts for the portal");
    EXPECT_TRUE(k.made.empty());
    ASSERT_EQ(k.answers.size(), 2u);
    k.answers[1]("");
    ASSERT_EQ(k.made.size(), 1u);
    EXPECT_EQ(k.source->Mode(), "asking desktop 3");  // the second
    ASSERT_EQ(k.made[0]->binds.size(), 1u);
    EXPECT_EQ(k.made[0]->binds[0][0].id, "ctrl-k");
    EXPECT_EQ(&k.keyboard.Source(), &k.made[0]->Keys());
    k.answers[1]("too late");  // a second answer changes nothing
    EXPECT_EQ(k.made.size(), 1u);

    Checked forced("gnome");
    EXPECT_TRUE(forced.answers.empty());
    ASSERT_EQ(forced.made.size(), 1u);

    // An answer after the source went is dropped.
    Checked gone(nullptr);
    gone.source.reset();
    gone.answers[0]("");
    EXPECT_TRUE(gone.made.empty());
}

}  // namespace
}  // namespace keyvane
