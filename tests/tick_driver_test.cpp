// When the main window's timers run, over a view whose timers a test fires by hand: each
// Step() is one interval of the 10 ms timer.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app_fixture.h"
#include "ui/tick_driver.h"
#include "watcher/keys.h"

namespace keyvane {
namespace {

// Records whether the timer runs and the interval it was last started with. -1 means Start was
// never called.
struct FakeTimer : ViewTimer {
    bool active = false;
    int interval = -1;
    void Start(int intervalMs) override { active = true, interval = intervalMs; }
    void Stop() override { active = false; }
};

// Holds one tick timer per nesting level, made on first request, so a test can look at a level
// before the driver has used it. unique_ptr keeps each timer at a fixed address, so a reference
// handed out earlier stays valid when the vector grows. Mirror calls are only counted.
struct FakeView : TickView {
    std::vector<std::unique_ptr<FakeTimer>> ticks;
    FakeTimer settle;
    int mirrors = 0;
    ViewTimer& TickTimer(std::size_t level) override {
        while (ticks.size() <= level) ticks.push_back(std::make_unique<FakeTimer>());
        return *ticks[level];
    }
    ViewTimer& SettleTimer() override { return settle; }
    void Mirror() override { ++mirrors; }
    // Goes through TickTimer, so asking for a level that does not exist yet creates it instead of
    // indexing past the end.
    FakeTimer& Tick(std::size_t level = 0) {
        TickTimer(level);
        return *ticks[level];
    }
};

// Keeps the table's revision at each binding, so tests can count bindings and see which state of
// the table was bound.
struct FakeBinder : ShortcutBinder {
    std::vector<std::uint64_t> bound;  // the table's revision at each binding
    void Bind(const ShortcutTable& table) override { bound.push_back(table.Revision()); }
};

class TickDriverTest : public testing::Test {
protected:
    // "/other" is an argument that is neither empty nor "/auto", so the first tick neither hides
    // the window nor opens About. The binder is put into the services before the app starts.
    explicit TickDriverTest(std::vector<std::string> args = {"/other"}) : app(std::move(args)) {
        app.fake.keys.wakes = true;
        app.fake.svc.binder = &binder;
    }
    // Probe gets flags "0010" and key K, the same flags the list shows elsewhere as "Ctrl-", and
    // Other gets J. The driver can only be made once the main window exists, and its Start arms
    // the first tick.
    void Start() {
        app.Start(test::ListFile(
            {test::ListRow("Probe", "probe").Flags("0010").Key("K"), test::ListRow("Other", "other").Key("J")}));
        driver = std::make_unique<TickDriver>(*app.main, view);
        driver->Start();
    }
    int Refreshes() const { return app.fake.keys.refreshes; }  // one per tick that launches nothing
    // One interval: a tick when the tick's timer runs; then the view's loop goes idle.
    bool Step() {
        // Follows an event loop's order: the timer fires only if it is running, then idle
        // processing calls WakeIfDue, which may arm it for the next interval.
        const bool ticked = view.Tick().active;
        if (ticked) driver->Tick();
        driver->WakeIfDue();
        return ticked;
    }
    // Intervals with a tick until the tick sleeps; -1 when it never does within `limit`.
    int TicksUntilAsleep(int limit = 100) {
        for (int i = 0; i < limit; ++i)
            if (!Step()) return i;
        return -1;
    }

    test::App app;
    FakeView view;
    FakeBinder binder;
    std::unique_ptr<TickDriver> driver;
};

// Exactly one tick follows the start, refreshing the keys once. With no key down the timer then
// stays stopped for 50 intervals.
TEST_F(TickDriverTest, TicksOneIntervalAfterStartThenSleepsWhileNoKeyIsDown) {
    Start();
    EXPECT_EQ(view.Tick().interval, TFMain::Timer1Interval);
    EXPECT_EQ(TicksUntilAsleep(), 1) << "the tick of the start";
    EXPECT_EQ(Refreshes(), 1);
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(Step()) << "interval " << i;
    EXPECT_FALSE(driver->Ticking());
}

// A table write lets the next WakeIfDue start the timer at interval 0, so the tick comes at once.
// A row change starts nothing until the loop goes idle and WakeIfDue looks. A further WakeIfDue
// with nothing new gives no tick.
TEST_F(TickDriverTest, TicksAtOnceAfterEachChangeOfTheTableOrTheSelectedRow) {
    Start();
    TicksUntilAsleep();
    app.Table().Write(col::Name, 1, "Renamed");
    driver->WakeIfDue();
    EXPECT_EQ(view.Tick().interval, 0) << "a tick now, not an interval later";
    EXPECT_EQ(TicksUntilAsleep(), 1) << "table changed";
    app.main->SG1.Row = 2;
    EXPECT_EQ(TicksUntilAsleep(), 0) << "not before the loop goes idle";
    driver->WakeIfDue();
    EXPECT_EQ(TicksUntilAsleep(), 1) << "row changed";
    driver->WakeIfDue();
    EXPECT_EQ(TicksUntilAsleep(), 0) << "nothing changed";
}

// A row change and a table write made before the same WakeIfDue cost one tick between them, not
// two.
TEST_F(TickDriverTest, ATableAndARowChangedTogetherGetOneTick) {
    Start();
    TicksUntilAsleep();
    app.main->SG1.Row = 2;
    app.Table().Write(col::Name, 1, "Renamed");
    driver->WakeIfDue();
    EXPECT_EQ(TicksUntilAsleep(), 1) << "both at once: one tick sees both";
}

// A key press wakes the timer at interval 0. It then ticks on every Step, back at Timer1Interval
// after the first tick. After release it ticks once more. That is 30 held ticks and 1 release
// tick, 31 refreshes, since Q matches no row and nothing launches.
TEST_F(TickDriverTest, TicksEveryIntervalWhileAKeyIsDownAndOnceMoreToSeeItUp) {
    Start();
    TicksUntilAsleep();
    const int before = Refreshes();
    app.fake.keys.Press({'Q'});  // no row's key
    EXPECT_EQ(view.Tick().interval, 0) << "woken at once";
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(Step()) << "held, interval " << i;
    EXPECT_EQ(view.Tick().interval, TFMain::Timer1Interval) << "back to the interval after the first tick";
    app.fake.keys.down.clear();
    EXPECT_EQ(TicksUntilAsleep(), 1) << "the tick that sees every key up";
    EXPECT_EQ(Refreshes(), before + 31);
}

// Ctrl-K goes down and up before any Step, yet one tick still runs. After Stop, a press leaves the
// timer off.
TEST_F(TickDriverTest, AKeyThatWentDownAndUpBetweenTwoIntervalsStillGetsATick) {
    Start();
    TicksUntilAsleep();
    app.fake.keys.Press({vk::LControl, 'K'});
    app.fake.keys.down.clear();
    EXPECT_EQ(TicksUntilAsleep(), 1);
    driver->Stop();
    app.fake.keys.Press({'Q'});
    EXPECT_FALSE(view.Tick().active) << "a stopped driver hears no keys";
}

// At a start without arguments the first tick opens About modally; ticks go on inside it at
// the next level, and a shortcut held there launches.
class TickDriverAtStart : public TickDriverTest {
protected:
    TickDriverAtStart() : TickDriverTest({}) {}
};

// The first tick opens About modally, and the script plays the dialog's loop. The level-1 timer
// must already run there, a tick with Ctrl-K down launches Probe, and a tick with the keys up
// follows. Ticking() stays true inside. When the dialog closes, level 1 stops and the outer tick,
// having seen every key up, lets the timer sleep.
TEST_F(TickDriverAtStart, TicksGoOnInsideTheModalLoopOfATickAndTheOuterOneDecides) {
    bool nestedRan = false, outerStillTicking = false;
    Start();
    app.fake.gui.modalScript[app.about.get()] = [&] {
        ASSERT_TRUE(view.Tick(1).active) << "the nested level runs while the first tick is in progress";
        app.fake.keys.Press({vk::LControl, 'K'});
        driver->Tick();  // the nested timer fires
        nestedRan = !app.fake.shell.launches.empty();
        app.fake.keys.down.clear();
        driver->Tick();
        outerStillTicking = driver->Ticking();
    };
    Step();
    EXPECT_TRUE(nestedRan);
    EXPECT_TRUE(outerStillTicking) << "a nested tick never stops the timer";
    EXPECT_FALSE(view.Tick(1).active) << "the nested level stops with the tick that started it";
    EXPECT_EQ(TicksUntilAsleep(), 0) << "the outer tick saw every key up and let the timer sleep";
}

// FolderWatch1Change starts Timer2, and MirrorSettleTimer copies its state into the view's settle
// timer. The interval is reset to -1 to catch a restart: a second mirror without a new change must
// not start the timer again. A new change restarts it, and Timer2Timer ending the wait stops it.
TEST_F(TickDriverTest, TheSettleTimerFollowsTimer2) {
    Start();
    app.main->FolderWatch1Change();
    driver->MirrorSettleTimer();
    EXPECT_TRUE(view.settle.active);
    EXPECT_EQ(view.settle.interval, app.main->Timer2.Interval);
    view.settle.interval = -1;
    driver->MirrorSettleTimer();
    EXPECT_EQ(view.settle.interval, -1) << "no restart without a new change";
    app.main->FolderWatch1Change();
    driver->MirrorSettleTimer();
    EXPECT_EQ(view.settle.interval, app.main->Timer2.Interval) << "a new change waits anew";
    app.main->Timer2Timer();
    driver->MirrorSettleTimer();
    EXPECT_FALSE(view.settle.active);
}

// Start binds once. Later WakeIfDue calls bind again only when the revision has moved, and they
// pass the table's current revision.
TEST_F(TickDriverTest, ASourceOfBoundShortcutsIsToldTheTableAtStartAndAfterEachChange) {
    Start();
    ASSERT_EQ(binder.bound.size(), 1u);
    TicksUntilAsleep();
    driver->WakeIfDue();
    EXPECT_EQ(binder.bound.size(), 1u) << "an unchanged table is not bound again";
    app.Table().Write(col::Key, 1, "J");
    driver->WakeIfDue();
    ASSERT_EQ(binder.bound.size(), 2u);
    EXPECT_EQ(binder.bound.back(), app.Table().Revision());
}

}  // namespace
}  // namespace keyvane
