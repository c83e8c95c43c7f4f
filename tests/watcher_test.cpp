#include <gtest/gtest.h>

#include "fakes.h"
#include "store/error.h"
#include "store/table.h"
#include "store/text.h"
#include "watcher/keys.h"
#include "watcher/watch.h"

namespace keyvane {
namespace {

TEST(KeyNames, MapToVirtualKeysExactly) {
    const struct {
        std::string name;
        int vk;
    } cases[] = {{"0", 48},   {"9", 57},    {"A", 65},    {"Z", 90}, {"F", 70}, {"F1", 112},
                 {"F9", 120}, {"F10", 121}, {"F12", 123}, {"a", 0},  {"f5", 0}, {"F13", 0},
                 {"F01", 0},  {"F0", 0},    {"Esc", 0},   {" 1", 0}, {"", 0},   {"AB", 0}};
    for (const auto& c : cases) EXPECT_EQ(KeyNameToVirtualKey(c.name), c.vk) << "'" << c.name << "'";
    int count = 0;
    const std::string* names = KeyNames(count);
    ASSERT_EQ(count, 48);
    for (int i = 0; i < count; ++i) EXPECT_NE(KeyNameToVirtualKey(names[i]), 0) << names[i];
}

TEST(TextToBool, ReadsNumbersAndTrueFalse) {
    const struct {
        std::string text;
        bool value;
    } cases[] = {{"1", true},    {"0", false},   {"True", true}, {"FALSE", false}, {"true", true},
                 {"2", true},    {"-1", true},   {" 1 ", true},  {"1E2", true},    {"-0", false},
                 {"0.0", false}, {"+0.5", true}, {".5", true},   {"0e9", false}};
    for (const auto& c : cases) EXPECT_EQ(TextToBool(c.text, "."), c.value) << "'" << c.text << "'";
    EXPECT_TRUE(TextToBool("0,5", ","));  // the decimal separator is the locale's
}

TEST(TextToBool, FailsWithTheDesignMessage) {
    for (const std::string text : {"", "yes", "on", " True", "E2", "1e", "0,5", "--1"}) {
        try {
            TextToBool(text, ".");
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "'" + text + "' is not a valid boolean value");
        }
    }
}

// A table whose rows are given as flags "SACW" and a key name.
ShortcutTable Rows(std::initializer_list<std::pair<std::string, std::string>> rows) {
    ShortcutTable t;
    t.SetRowCount(static_cast<int>(rows.size()) + 1);
    int r = 1;
    for (const auto& [flags, key] : rows) {
        for (int i = 0; i < 4; ++i) t.Write(col::Shift + i, r, std::string(1, flags[static_cast<size_t>(i)]));
        t.Write(col::Key, r, key);
        t.Write(col::FileName, r, "prog" + std::to_string(r));
        t.Write(col::Startup, r, "Normal" + std::string(kCenterSuffix));
        ++r;
    }
    return t;
}

constexpr int kA = 'A', kRShift = 0xA1, kRControl = 0xA3;

TEST(RowMatches, ExactlyTheNamedModifiersMustBeDown) {
    const struct {
        std::string flags;
        std::set<int> down;
        bool match;
    } cases[] = {
        {"1000", {vk::Shift, kRShift, kA}, true},  // right Shift counts as Shift
        {"0010", {kRControl, kA}, false},          // right Ctrl is never read
        {"0000", {kRControl, kA}, true},
        {"0010", {vk::Shift, vk::LControl, kA}, false},  // an unnamed modifier is down
        {"1010", {vk::Shift, vk::LControl, kA}, true},
        {"0000", {kA}, true},         // no modifier: plain typing matches
        {"0001", {vk::LWin}, false},  // the key itself must be down
    };
    for (const auto& c : cases) {
        test::FakeKeys keys;
        keys.down = c.down;
        KeyReader reader(keys);
        const ShortcutTable t = Rows({{c.flags, "A"}});
        EXPECT_EQ(RowMatches(t, 1, TakeSnapshot(reader), reader, "."), c.match) << c.flags;
    }
}

TEST(RowMatches, ReadsKeyFirstThenFlagsInOrderUntilOneDiffers) {
    test::FakeKeys keys;
    KeyReader reader(keys);
    const Modifiers none;
    // An empty key name reads nothing and never fails, whatever the flags hold.
    EXPECT_FALSE(RowMatches(Rows({{"xxxx", ""}}), 1, none, reader, "."));
    EXPECT_TRUE(keys.reads.empty());
    // A bad Win flag fails only once Shift, Alt and Ctrl agree with the snapshot.
    const ShortcutTable bad = Rows({{"000y", "A"}});
    EXPECT_THROW(RowMatches(bad, 1, none, reader, "."), Error);
    EXPECT_FALSE(RowMatches(bad, 1, Modifiers{true, false, false, false}, reader, "."));
    EXPECT_EQ(keys.reads, std::vector<int>{kA});  // the key was read once, before any flag
    EXPECT_FALSE(RowMatches(Rows({{"0000", "Esc"}}), 1, none, reader, "."));
}

struct Walk {
    test::FakeKeys keys;
    test::FakePauser pauser;
    test::FakeShell shell;
    void Run(const ShortcutTable& t) { HotkeyWatch(t, keys, pauser, shell, "."); }
};

TEST(HotkeyWatch, LaunchesEveryMatchingRowBetweenTwoPauses) {
    Walk w;
    ShortcutTable t = Rows({{"0010", "A"}, {"0000", "B"}, {"0010", "A"}});
    t.Write(col::Params, 1, "--one \"two\"");
    t.Write(col::Startup, 3, "Minimized" + std::string(kCenterSuffix));
    w.keys.down = {vk::LControl, kA};
    w.Run(t);
    const std::vector<test::Launch> expected = {{"prog1", "--one \"two\"", 1}, {"prog3", "", 6}};
    EXPECT_EQ(w.shell.launches, expected);
    EXPECT_EQ(w.pauser.totalMs, 4 * 350);
}

TEST(HotkeyWatch, ShowCommandComesFromTheVisibleStartupText) {
    EXPECT_EQ(ShowCommandFor("Normal"), 1);
    EXPECT_EQ(ShowCommandFor("Maximized"), 3);
    EXPECT_EQ(ShowCommandFor("Minimized"), 6);
    EXPECT_EQ(ShowCommandFor("maximized"), 1);  // compared case-sensitively; others open normally
    EXPECT_EQ(ShowCommandFor(""), 1);
}

TEST(HotkeyWatch, LaterRowsSeeKeysAfterThePausesButTheFirstSnapshot) {
    Walk w;
    const ShortcutTable t = Rows({{"0010", "A"}, {"0010", "A"}, {"0010", "B"}});
    w.keys.down = {vk::LControl, kA, 'B'};
    // During the first launch the user lets go of Ctrl and A, and presses nothing new.
    w.shell.onOpen = [&] { w.keys.down = {'B'}; };
    w.Run(t);
    // Row 2 wants A, now up; row 3 wants B (still down) with Ctrl as in the snapshot.
    ASSERT_EQ(w.shell.launches.size(), 2u);
    EXPECT_EQ(w.shell.launches[1].file, "prog3");
}

TEST(HotkeyWatch, AFailingRowEndsTheWalkAfterEarlierLaunches) {
    Walk w;
    const ShortcutTable t = Rows({{"0000", "A"}, {"000y", "A"}, {"0000", "A"}});
    w.keys.down = {kA};
    EXPECT_THROW(w.Run(t), Error);
    ASSERT_EQ(w.shell.launches.size(), 1u);
    EXPECT_EQ(w.shell.launches[0].file, "prog1");
}

TEST(HotkeyWatch, ReadsEachKeyOnceUntilALaunch) {
    Walk w;
    ShortcutTable t = Rows({});
    t.SetRowCount(1001);
    for (int r = 1; r <= 1000; ++r) {
        for (int i = 0; i < 4; ++i) t.Write(col::Shift + i, r, "0");
        t.Write(col::Key, r, std::string(1, static_cast<char>('A' + r % 26)));
    }
    w.Run(t);
    EXPECT_EQ(w.keys.reads.size(), 4u + 26u);
    EXPECT_EQ(w.keys.refreshes, 1);
    EXPECT_TRUE(w.shell.launches.empty());
}

TEST(HotkeyWatch, NeverFailsOnATableWithoutKeys) {
    Walk w;
    ShortcutTable t;  // the header row and the empty row
    w.keys.down = {kA, vk::Shift};
    EXPECT_NO_THROW(w.Run(t));
    t.SetRowCount(1);
    EXPECT_NO_THROW(w.Run(t));
    EXPECT_TRUE(w.shell.launches.empty());
}

}  // namespace
}  // namespace keyvane
