#pragma once

#include <QAbstractNativeEventFilter>
#include <QMainWindow>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/services.h"
#include "ui/tick_driver.h"

class QFileSystemWatcher;
class QToolButton;
class QSystemTrayIcon;
class QTimer;
class QMenu;

namespace keyvane {

class TFMain;
class QtIconSource;
class GridView;
class TrayHosts;
class QtTimer;

// The main window's view: toolbar, grid and tray icon over the state of TFMain. It forwards
// events to the window class and mirrors its state; it holds no behaviour of its own.
class MainView : public QMainWindow, private TickView, private QAbstractNativeEventFilter {
public:
    MainView(TFMain& form, QtIconSource& icons, TrayHosts& trays);
    ~MainView() override;

    // Starts the 10 ms tick, which sleeps while no key is down.
    void StartTimers();
    void StopTimers();
    // Whether the tick's timer runs now (tests).
    bool Ticking() const { return driver_.Ticking(); }
    void ShowBalloon(const QString& title, const QString& text, int timeoutMs);
    // A line under the tray icon's tooltip (where the keys come from).
    void SetTrayNote(const QString& note);
    // Copies the form's state to the widgets: the toolbar buttons when they change, the grid
    // when the table's revision changes, and the selected row.
    void Mirror() override;
    // Makes the tray icon once a host for it exists and tells the window class what the
    // desktop offers. Called once the view is the GUI's main view (the handler asks the GUI
    // how the icon is hosted), then on every change of the hosts.
    void FollowTrayHosts();

    GridView* Grid() const { return grid_; }
    QSystemTrayIcon* Tray() const { return tray_; }  // null until a host for it exists
    // How the tray icon is hosted now.
    TrayHost TrayKind() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* CreateToolbar();
    QWidget* CreateGroup(const QString& caption, int firstLeft, const std::vector<QToolButton*>& buttons);
    QToolButton* CreateButton(const QString& caption, const QIcon& icon, int width);
    void CreateGrid();
    void CreateTrayMenu();
    void CreateTrayIcon();
    QString TrayToolTip() const;
    // Forwards changes in the list's folder; the wait for them to settle is SettleTimer.
    void WatchListFolder();
    // Runs a handler of the window class the way every view does: state in, guarded call,
    // state out.
    template <class F>
    void Call(F&& handler);
    ViewTimer& TickTimer(size_t level) override;
    ViewTimer& SettleTimer() override;
    // Drops the keys that reach the window while it is minimised (see the definition).
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    TFMain& form_;
    QtIconSource& icons_;
    TrayHosts& trays_;
    std::array<QToolButton*, 5> buttons_{};  // in the order of TFMain::ToolbarButtons
    QToolButton* exit_ = nullptr;            // GExit, at the band's right end
    GridView* grid_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    bool trayOverDBus_ = false;  // Qt chose its D-Bus tray when the icon was made
    QMenu* trayMenu_ = nullptr;
    // ticks_[k] is the tick's timer at nesting level k. Qt does not fire a timer again while
    // its own slot runs, so while a tick at level k is in progress (inside a modal loop)
    // ticks_[k + 1] runs.
    std::vector<std::unique_ptr<QtTimer>> ticks_;
    std::unique_ptr<QtTimer> settle_;  // TFMain::Timer2, single-shot
    TickDriver driver_;
    QMetaObject::Connection idleCheck_;
    QFileSystemWatcher* listWatch_ = nullptr;
    std::uint64_t shownRevision_ = ~std::uint64_t{0};
    std::array<bool, 5> shownEnabled_{};
    bool shownExit_ = false;
    bool mirroring_ = false;
    QString trayNote_;
};

}  // namespace keyvane
