// The main window: tool band, grid, the 10 ms timer and the tray icon of TFMain.
#pragma once

#include "platform/win32/win.h"

#include <cstdint>
#include <memory>

#include "platform/win32/folder_watch.h"
#include "platform/win32/grid.h"
#include "platform/win32/handles.h"
#include "platform/win32/toolbar.h"
#include "platform/win32/tray.h"
#include "platform/win32/widgets.h"
#include "watcher/tick_policy.h"

namespace keyvane {
class TFMain;
class Win32Keyboard;
}  // namespace keyvane

namespace keyvane::win {

class MainView {
public:
    MainView(HINSTANCE inst, TFMain& form);
    ~MainView();
    MainView(const MainView&) = delete;
    MainView& operator=(const MainView&) = delete;

    HWND Hwnd() const { return hwnd_; }
    GridView& Grid() { return grid_; }
    void ShowFirst();  // centred on the desktop
    void Show();
    void Hide();
    void Balloon(const std::string& title, const std::string& text, int timeoutMs);
    // Starts the tick if one is due after a change of the table or of the selected row; the
    // message loops ask before they wait.
    void WakeIfDue() { WakeIfDue(false); }
    // Whether the tick's timer runs now (tests).
    bool Ticking() const { return ticking_; }

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    void Build();
    void Destroy();
    void Layout();
    void ApplyDpi(Dpi dpi);
    void Command(int id);
    void TrayEvent(LPARAM lp);
    // Copies the window class's state to the widgets after a handler or a tick.
    void Sync();
    void SyncSettleTimer();
    template <class F>
    void Call(F&& handler);
    // The 10 ms tick runs while a tick is due and stops on the tick after which none is: at
    // start, after a change of the table or the row, and while a key is down.
    void StartTicking();
    void WakeIfDue(bool keyNews);
    void Tick();

    HINSTANCE inst_;
    TFMain& form_;
    HWND hwnd_ = nullptr;
    Dpi dpi_;
    ScopedFont font_;
    ToolBand band_;
    GridView grid_;
    Tray tray_;
    UINT taskbarCreated_ = 0;
    TickPolicy policy_;
    Win32Keyboard* rawKeys_ = nullptr;  // the keyboard, when it listens to raw input; not owned
    bool ticking_ = false;              // the tick's timer is set
    int tickDepth_ = 0;                 // ticks in progress: WM_TIMER comes in their modal loops too
    FolderWatch listWatch_;             // of the folder that holds the list
    std::uint64_t shownSettleStarts_ = 0;
};

}  // namespace keyvane::win
