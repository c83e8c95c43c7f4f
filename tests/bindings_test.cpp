#include <gtest/gtest.h>

#include "fakes.h"
#include "store/table.h"
#include "store/text.h"
#include "watcher/bindings.h"
#include "watcher/watch.h"

namespace keyvane {
namespace {

using test::FakePauser;
using test::FakeShell;

struct Row {
    std::string flags;  // Shift, Alt, Ctrl, Win cells, '|'-separated
    std::string key, name;
};

ShortcutTable Table(std::initializer_list<Row> rows) {
    ShortcutTable t;
    t.SetRowCount(static_cast<int>(rows.size()) + 1);
    int r = 1;
    for (const Row& row : rows) {
        std::string rest = row.flags;
        for (int i = 0; i < 4; ++i) {
            const size_t bar = rest.find('|');
            t.Write(col::Shift + i, r, rest.substr(0, bar));
            rest = bar == std::string::npos ? "" : rest.substr(bar + 1);
        }
        t.Write(col::Key, r, row.key);
        t.Write(col::Name, r, row.name + std::string(kCenterSuffix));
        t.Write(col::FileName, r, "prog" + std::to_string(r));
        t.Write(col::Startup, r, "Normal" + std::string(kCenterSuffix));
        ++r;
    }
    return t;
}

TEST(TableCombinations, OneBindingPerCombinationNamedByItsRows) {
    const ShortcutTable t = Table({
        {"0|0|1|0", "F5", "Mail"},
        {"1|1|1|1", "A", "All"},
        {"0|0|0|0", "7", "Seven"},
        {"x|0|0|0", "B", "Broken flag"},  // left out: the tick reports it
        {"0|0|0|0", "Esc", "No such key"},
        {"0|0|0|0", "", "No key"},
        {"0|0|True|0", "F5", "Notes"},  // the same combination spelt otherwise
        {"0|1|0|0", "q", "Lower-case key"},
    });
    const std::vector<Combination> got = TableCombinations(t, ".");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].id, "ctrl-f5");
    EXPECT_EQ(got[0].trigger, "CTRL+F5");
    EXPECT_EQ(got[0].description, "Mail, Notes");
    EXPECT_EQ(got[1].id, "shift-alt-ctrl-win-a");
    EXPECT_EQ(got[1].trigger, "SHIFT+ALT+CTRL+LOGO+a");
    EXPECT_EQ(got[2].id, "7");
    EXPECT_EQ(got[2].trigger, "7");
}

class PortalKeys : public ::testing::Test {
protected:
    void SetUp() override { keys.Bind(TableCombinations(table, ".")); }
    void Walk() { HotkeyWatch(table, keys, pauser, shell, "."); }

    ShortcutTable table = Table({{"0|0|1|0", "A", "Ctrl A"}, {"0|0|0|0", "A", "Plain A"}, {"1|0|0|0", "F2", "S"}});
    FakePauser pauser;
    // Time passes in the launches' pauses, and when a test says so.
    int elapsedMs = 0;
    BoundKeys keys{[this] {
        return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(pauser.totalMs + elapsedMs);
    }};
    FakeShell shell;
};

TEST_F(PortalKeys, AnActivationHoldsItsModifiersAndKey) {
    ASSERT_TRUE(keys.Activate("ctrl-a"));
    EXPECT_TRUE(keys.AnyKeyDown());
    Walk();
    keys.Activate("ctrl-a");  // the desktop repeats the activation while the keys stay down
    Walk();
    // Only the row with exactly those modifiers: Ctrl is down for the plain row too.
    ASSERT_EQ(shell.launches.size(), 2u);
    EXPECT_EQ(shell.launches[1].file, "prog1");
    keys.Deactivate("ctrl-a");
    EXPECT_FALSE(keys.AnyKeyDown());
    Walk();
    EXPECT_EQ(shell.launches.size(), 2u);
}

TEST_F(PortalKeys, APressShorterThanATickLaunchesOnce) {
    keys.Activate("shift-f2");
    keys.Deactivate("shift-f2");
    EXPECT_TRUE(keys.AnyKeyDown());  // until a walk has seen it
    Walk();
    Walk();
    ASSERT_EQ(shell.launches.size(), 1u);
    EXPECT_EQ(shell.launches[0].file, "prog3");
    EXPECT_FALSE(keys.AnyKeyDown());
}

TEST_F(PortalKeys, AnActivationThatIsNeverReleasedLaunchesEachOfItsRowsOnce) {
    table.Write(col::Key, 2, "A");
    table.Write(col::Ctrl, 2, "1");  // the second row shares the combination
    keys.Bind(TableCombinations(table, "."));
    keys.Activate("ctrl-a");
    elapsedMs = 2000;  // seen late, after a long tick: still launched
    Walk();
    ASSERT_EQ(shell.launches.size(), 2u) << "the rows of one combination, each once";
    for (int i = 0; i < 5; ++i) Walk();
    EXPECT_EQ(shell.launches.size(), 2u) << "launched again without a fresh activation";
    EXPECT_FALSE(keys.AnyKeyDown()) << "the tick would never sleep";
    keys.Activate("ctrl-a");
    Walk();
    EXPECT_EQ(shell.launches.size(), 4u) << "a fresh activation launches again";
}

TEST_F(PortalKeys, ARepeatedActivationIsTheSamePressNotANewOne) {
    keys.Activate("ctrl-a");
    Walk();
    keys.Activate("ctrl-a");  // the key's repeat, which came during the launch's pauses
    keys.Deactivate("ctrl-a");
    Walk();
    EXPECT_EQ(shell.launches.size(), 1u) << "a press held for less than a launch's pauses launched twice";
}

TEST_F(PortalKeys, ADesktopThatForgetsItsSessionReleasesEveryCombination) {
    keys.Activate("ctrl-a");
    keys.Activate("shift-f2");
    keys.ReleaseAll();
    EXPECT_FALSE(keys.AnyKeyDown());
    Walk();
    EXPECT_TRUE(shell.launches.empty());
}

TEST_F(PortalKeys, UnknownAndUnboundIdsHoldNothing) {
    EXPECT_FALSE(keys.Activate("alt-a"));
    keys.Deactivate("alt-a");
    keys.Activate("a");
    // A new table without that combination lets go of it.
    keys.Bind(TableCombinations(Table({{"0|0|1|0", "A", "Ctrl A"}}), "."));
    EXPECT_FALSE(keys.AnyKeyDown());
    Walk();
    EXPECT_TRUE(shell.launches.empty());
}

}  // namespace
}  // namespace keyvane
