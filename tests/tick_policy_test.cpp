// When the main window's tick runs, over a stand-in for a view: each Step() is one interval
// of the 10 ms timer, and the view ticks only when the policy says a tick is due.
#include <gtest/gtest.h>

#include "watcher/tick_policy.h"

namespace keyvane {
namespace {

struct SleepingView {
    TickPolicy policy;
    std::uint64_t revision = 7;
    int row = 1;
    bool keyDown = false;
    int ticks = 0;
    // One interval; `keyNews` is a key that went down (and maybe up again) since the last.
    bool Step(bool keyNews = false) {
        if (!policy.Due(revision, row, keyDown || keyNews)) return false;
        policy.Starting(revision, row, keyDown);
        ++ticks;
        return true;
    }
    // Intervals until the view falls asleep; -1 when it never does within `limit`.
    int TicksUntilAsleep(int limit = 100) {
        const int before = ticks;
        for (int i = 0; i < limit; ++i)
            if (!Step()) return ticks - before;
        return -1;
    }
};

TEST(TickPolicy, TicksAtStartThenSleepsWhileNoKeyIsDown) {
    SleepingView v;
    EXPECT_TRUE(v.Step()) << "the first tick of the design";
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(v.Step()) << "interval " << i;
}

TEST(TickPolicy, TicksOnceAfterEachChangeOfTheTableOrTheSelectedRow) {
    SleepingView v;
    v.Step();
    ++v.revision;
    EXPECT_EQ(v.TicksUntilAsleep(), 1) << "table changed";
    v.row = 3;
    EXPECT_EQ(v.TicksUntilAsleep(), 1) << "row changed";
    v.row = 3;
    EXPECT_EQ(v.TicksUntilAsleep(), 0) << "the same row again is no change";
    ++v.revision, v.row = 1;
    EXPECT_EQ(v.TicksUntilAsleep(), 1) << "both at once: one tick sees both";
}

TEST(TickPolicy, TicksEveryIntervalWhileAKeyIsDownAndOnceMoreToSeeItUp) {
    SleepingView v;
    v.Step();
    v.keyDown = true;
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(v.Step()) << "held, interval " << i;
    v.keyDown = false;
    EXPECT_TRUE(v.Step()) << "the tick that sees every key up";
    EXPECT_FALSE(v.Step());
    EXPECT_EQ(v.ticks, 32);
}

TEST(TickPolicy, AKeyThatWentDownAndUpBetweenTwoIntervalsStillGetsATick) {
    SleepingView v;
    v.Step();
    EXPECT_TRUE(v.Step(/*keyNews=*/true));
    EXPECT_FALSE(v.Step()) << "that tick saw every key up";
}

TEST(TickPolicy, ChangesWhileAKeyIsHeldNeedNoExtraTick) {
    SleepingView v;
    v.Step();
    v.keyDown = true;
    v.Step();
    ++v.revision, v.row = 2;
    EXPECT_TRUE(v.Step());
    v.keyDown = false;
    EXPECT_EQ(v.TicksUntilAsleep(), 1) << "only the tick that sees the key up";
}

}  // namespace
}  // namespace keyvane
