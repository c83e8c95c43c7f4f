// The main window: tool band, grid, the 10 ms timer and the tray icon of TFMain.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/folder_watch.h"
#include "platform/linux/views/tray.h"
#include "platform/services.h"
#include "ui/tick_driver.h"

class QSystemTrayIcon;

namespace keyvane {
class TFMain;
class QtIconSource;
}  // namespace keyvane

namespace keyvane::qt {

class GridView;
class ToolBand;
class TrayHosts;
class QtTimer;

// It forwards events to the window class and mirrors its state; it holds no behaviour of its
// own.
class MainView : public QMainWindow, private TickView, private QAbstractNativeEventFilter {
public:
    MainView(TFMain& form, QtIconSource& icons, TrayHosts& trays);
    ~MainView() override;

    // Starts the 10 ms tick, which sleeps while no key is down.
    void StartTimers();
    void StopTimers();
    // Whether the tick's timer runs now (tests).
    bool Ticking() const { return driver_.Ticking(); }
    void Balloon(const std::string& title, const std::string& text, int timeoutMs);
    // A line under the tray icon's tooltip (where the keys come from).
    void SetTrayNote(const QString& note);
    // Copies the window class's state to the widgets after a handler or a tick.
    void Mirror() override;
    // Makes the tray icon once a host for it exists and tells the window class what the
    // desktop offers. Called once the view is the GUI's main view (the handler asks the GUI
    // how the icon is hosted), then on every change of the hosts.
    void FollowTrayHosts();

    GridView* Grid() const { return grid_; }
    QSystemTrayIcon* TrayIcon() const { return tray_.Icon(); }  // null until a host for it exists
    // How the tray icon is hosted now.
    TrayHost TrayKind() const { return tray_.Kind(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateToolbar();
    void CreateGrid();
    // Runs a handler of the window class: guarded call, state out.
    template <class F>
    void Call(F&& handler);
    ViewTimer& TickTimer(size_t level) override;
    ViewTimer& SettleTimer() override;
    // Drops the keys that reach the window while it is minimised (see the definition).
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    TFMain& form_;
    QtIconSource& icons_;
    TrayHosts& trays_;
    ToolBand* band_ = nullptr;
    GridView* grid_ = nullptr;
    Tray tray_;
    // ticks_[k] is the tick's timer at nesting level k. Qt does not fire a timer again while
    // its own slot runs, so while a tick at level k is in progress (inside a modal loop)
    // ticks_[k + 1] runs.
    std::vector<std::unique_ptr<QtTimer>> ticks_;
    std::unique_ptr<QtTimer> settle_;  // TFMain::Timer2, single-shot
    TickDriver driver_;
    QMetaObject::Connection idleCheck_;
    FolderWatch listWatch_;  // of the folder that holds the list, and of the list
};

}  // namespace keyvane::qt
