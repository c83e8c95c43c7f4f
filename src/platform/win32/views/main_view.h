// The main window: tool band, grid, the 10 ms timer and the tray icon of TFMain.
#pragma once

#include "platform/win32/win.h"

#include <cstdint>
#include <memory>

#include "platform/win32/folder_watch.h"
#include "platform/win32/views/grid_view.h"
#include "platform/win32/handles.h"
#include "platform/win32/views/ids.h"
#include "platform/win32/views/toolbar.h"
#include "platform/win32/views/tray.h"
#include "platform/win32/views/widgets.h"
#include "ui/tick_driver.h"

namespace keyvane {
class TFMain;
class Win32Keyboard;
}  // namespace keyvane

namespace keyvane::win {

class MainView : private TickView {
public:
    // `rawKeys`, when given, hears the keyboards through the window so that the tick sleeps
    // while no key is down.
    MainView(HINSTANCE inst, TFMain& form, Win32Keyboard* rawKeys);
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
    void WakeIfDue() { driver_.WakeIfDue(); }
    // Whether the tick's timer runs now (tests).
    bool Ticking() const { return driver_.Ticking(); }

private:
    // A timer of the window, by its WM_TIMER id.
    class Timer : public ViewTimer {
    public:
        Timer(HWND& hwnd, UINT_PTR id) : hwnd_(hwnd), id_(id) {}
        void Start(int intervalMs) override;
        void Stop() override;

    private:
        HWND& hwnd_;
        UINT_PTR id_;
    };
    // Above level 0: WM_TIMER comes in nested message loops by itself.
    class NoTimer : public ViewTimer {
    public:
        void Start(int) override {}
        void Stop() override {}
    };

    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp);
    void Build();
    void Destroy();
    void Layout();
    void ApplyDpi(Dpi dpi);
    void Command(int id);
    void TrayEvent(LPARAM lp);
    // Copies the window class's state to the widgets after a handler or a tick.
    void Mirror() override;
    // Runs a handler of the window class: guarded call, state out.
    template <class F>
    void Call(F&& handler);
    ViewTimer& TickTimer(size_t level) override;
    ViewTimer& SettleTimer() override { return settle_; }

    HINSTANCE inst_;
    TFMain& form_;
    HWND hwnd_ = nullptr;
    Dpi dpi_;
    ScopedFont font_;
    ToolBand band_;
    GridView grid_;
    Tray tray_;
    UINT taskbarCreated_ = 0;
    Win32Keyboard* rawKeys_;  // the keyboard, while it listens to raw input; not owned
    Timer tick_{hwnd_, ids::kTickTimer};
    NoTimer nestedTick_;
    Timer settle_{hwnd_, ids::kSettleTimer};
    TickDriver driver_{form_, *this};
    FolderWatch listWatch_;  // of the folder that holds the list
};

}  // namespace keyvane::win
