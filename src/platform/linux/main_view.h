#pragma once

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <vector>

class QFileSystemWatcher;
class QTableWidget;
class QToolButton;
class QSystemTrayIcon;
class QTimer;
class QMenu;

namespace keyvane {

class TFMain;
class QtIconSource;

// The main window's view: toolbar, grid and tray icon over the state of TFMain. It forwards
// events to the window class and mirrors its state; it holds no behaviour of its own.
class MainView : public QMainWindow {
public:
    MainView(TFMain& form, QtIconSource& icons);
    ~MainView() override;

    // Starts the 10 ms tick.
    void StartTimer();
    void StopTimers();
    void ShowBalloon(const QString& title, const QString& text, int timeoutMs);
    // Copies the form's state to the widgets: the toolbar buttons when they change, the grid
    // when the table's revision changes, and the selected row.
    void Mirror();

    QTableWidget* Grid() const { return grid_; }
    QSystemTrayIcon* Tray() const { return tray_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* CreateToolbar();
    QWidget* CreateGroup(const QString& caption, int firstLeft, const std::vector<QToolButton*>& buttons);
    QToolButton* CreateButton(const QString& caption, const QIcon& icon, int width);
    void CreateGrid();
    void CreateTrayIcon();
    // Forwards changes in the list's folder, and runs the wait for them to settle.
    void WatchListFolder();
    void MirrorSettleTimer();
    void RedrawGrid();
    void SelectRow();
    // Runs a handler of the window class the way every view does: state in, guarded call,
    // state out.
    template <class F>
    void Handle(F&& handler);
    void Tick(size_t level);

    TFMain& form_;
    QtIconSource& icons_;
    std::array<QToolButton*, 5> buttons_{};  // in the order of TFMain::ToolbarButtons
    QTableWidget* grid_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    // timers_[0] is the tick. Qt does not fire a timer again while its own slot runs, so
    // while a tick at level k is in progress (inside a modal loop) timers_[k + 1] runs.
    std::vector<QTimer*> timers_;
    QFileSystemWatcher* listWatch_ = nullptr;
    QTimer* settle_ = nullptr;  // TFMain::Timer2, single-shot
    std::uint64_t shownSettleStarts_ = 0;
    std::uint64_t shownRevision_ = ~std::uint64_t{0};
    std::array<bool, 5> shownEnabled_{};
    bool mirroring_ = false;
};

}  // namespace keyvane
