// When the main window's timers run: the 10 ms tick (Timer1) and the wait for changes of the
// list file to settle (Timer2), over the timers of whichever toolkit shows the window.
//
// A tick with no key down can launch nothing: every row needs its key down. What such a tick
// still does (the edit buttons, /auto, About once, a flag that does not parse) depends only on
// the table, the selected row and the start. So the tick sleeps while no key is down,
// provided that it runs
//  - once at start, one interval after the window is made;
//  - after every change of the table or of the selected row;
//  - every interval from the moment a key goes down until the tick that sees every key up.
// Ticks go on inside the modal loops that a tick opens (the About dialog at start, the box of
// a failing tick), one level deeper each.
#pragma once

#include <cstddef>
#include <cstdint>

namespace keyvane {

class TFMain;

// A timer of the toolkit: repeating, or once for the settle timer.
class ViewTimer {
public:
    // (Re)starts it: the first event `intervalMs` from now (0: as soon as the loop is idle).
    virtual void Start(int intervalMs) = 0;
    virtual void Stop() = 0;

protected:
    ~ViewTimer() = default;
};

// What the driver needs of the main window's view.
class TickView {
public:
    // The tick's timer for ticks at nesting `level`. Level 0 is the tick's own; level k + 1
    // runs only while a tick at level k is in progress, for a toolkit that does not deliver a
    // timer's events again while that timer's own handler runs (Qt). A toolkit that does
    // (Win32 delivers WM_TIMER in nested loops) gives a timer that does nothing above level 0.
    // Every event of any of them goes to TickDriver::Tick.
    virtual ViewTimer& TickTimer(std::size_t level) = 0;
    // TFMain::Timer2's timer, which fires once; its event goes to TFMain::Timer2Timer.
    virtual ViewTimer& SettleTimer() = 0;
    // Copies the window class's state to the widgets.
    virtual void Mirror() = 0;

protected:
    ~TickView() = default;
};

class TickDriver {
public:
    TickDriver(TFMain& form, TickView& view) : form_(form), view_(view) {}
    // The view stops the driver before it goes; this only stops hearing of keys.
    ~TickDriver();
    TickDriver(const TickDriver&) = delete;
    TickDriver& operator=(const TickDriver&) = delete;

    // The first tick one interval from now; from then on the key source wakes the tick and a
    // source of bound shortcuts is told every new table.
    void Start();
    // No tick and no settle wait any more.
    void Stop();
    bool Ticking() const { return ticking_; }

    // An event of a tick timer: one tick, at the depth of the ticks in progress.
    void Tick();
    // Before the view's loop waits, and after a handler: starts the tick when one is due
    // (the table or the selected row changed, or `keyWentDown`), and tells a source of bound
    // shortcuts of a new table.
    void WakeIfDue(bool keyWentDown = false);
    // After a handler: starts, restarts or stops the settle timer as Timer2 says.
    void MirrorSettleTimer();

private:
    // Whether another tick is due, given what the window holds now.
    bool Due(bool anyKeyDown) const;
    void BindIfChanged();

    TFMain& form_;
    TickView& view_;
    bool running_ = false;     // between Start and Stop
    bool ticking_ = false;     // the level-0 timer runs
    bool startedNow_ = false;  // it was started for a tick now and runs at 0 ms
    std::size_t depth_ = 0;    // ticks in progress
    // What the last tick saw.
    bool ticked_ = false;
    std::uint64_t revision_ = 0;
    int row_ = 0;
    bool keyDown_ = false;
    std::uint64_t boundRevision_ = ~std::uint64_t{0};
    std::uint64_t shownSettleStarts_ = 0;
};

}  // namespace keyvane
