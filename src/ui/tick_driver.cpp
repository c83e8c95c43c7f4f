#include "ui/tick_driver.h"

#include "ui/main.h"

namespace keyvane {

void TickDriver::Start() {
    running_ = true;
    form_.Ctx().svc.keys.OnKeyDown([this] { WakeIfDue(true); });
    BindIfChanged();
    view_.TickTimer(0).Start(TFMain::Timer1Interval);
    ticking_ = true;
    startedNow_ = false;
}

TickDriver::~TickDriver() {
    if (running_) form_.Ctx().svc.keys.OnKeyDown(nullptr);
}

void TickDriver::Stop() {
    if (!running_) return;
    running_ = false;
    form_.Ctx().svc.keys.OnKeyDown(nullptr);
    view_.TickTimer(0).Stop();
    view_.SettleTimer().Stop();
    ticking_ = false;
}

bool TickDriver::Due(bool anyKeyDown) const {
    const ShortcutTable& t = form_.SG1.Table;
    // A key seen down by the last tick asks for one more, which sees it up or launches.
    return !ticked_ || t.Revision() != revision_ || form_.SG1.Row != row_ || keyDown_ || anyKeyDown;
}

void TickDriver::Tick() {
    KeyboardState& keys = form_.Ctx().svc.keys.Source();
    ticked_ = true;
    revision_ = form_.SG1.Table.Revision();
    row_ = form_.SG1.Row;
    keyDown_ = keys.AnyKeyDown();
    ViewTimer& nested = view_.TickTimer(depth_ + 1);
    nested.Start(TFMain::Timer1Interval);
    ++depth_;
    form_.Tick();  // reports a failing tick itself, once
    --depth_;
    nested.Stop();
    view_.Mirror();
    BindIfChanged();
    if (depth_ > 0 || !ticking_) return;  // a nested tick: the outer one decides
    // Decided once the tick is over: a timer restarted inside its own handler could fire
    // again in a modal loop of that handler.
    if (!Due(keys.AnyKeyDown())) {
        view_.TickTimer(0).Stop();
        ticking_ = false;
    } else if (startedNow_) {
        view_.TickTimer(0).Start(TFMain::Timer1Interval);
    }
    startedNow_ = false;
}

void TickDriver::WakeIfDue(bool keyWentDown) {
    if (!running_) return;
    BindIfChanged();
    if (ticking_ || !Due(keyWentDown)) return;
    view_.TickTimer(0).Start(0);  // a tick now, not an interval later
    ticking_ = true;
    startedNow_ = true;
}

void TickDriver::MirrorSettleTimer() {
    const OneShotTimer& timer = form_.Timer2;
    if (!timer.Enabled) {
        view_.SettleTimer().Stop();
    } else if (timer.Starts != shownSettleStarts_) {
        view_.SettleTimer().Start(timer.Interval);  // restarts a wait under way
    }
    shownSettleStarts_ = timer.Starts;
}

void TickDriver::BindIfChanged() {
    ShortcutBinder* binder = form_.Ctx().svc.binder;
    const ShortcutTable& table = form_.SG1.Table;
    if (binder == nullptr || table.Revision() == boundRevision_) return;
    boundRevision_ = table.Revision();
    binder->Bind(table);
}

}  // namespace keyvane
