/*
 * Creates and runs the main window of a TFMain. The window is made with DefWindowProcW and then
 * switched to Proc, which finds this view through GWLP_USERDATA and passes each message on to
 * WindowProc. Build creates the tool band, grid and tray and starts the tick driver and the folder
 * watch; Destroy stops these and destroys the window. Every user event goes through Call, which
 * runs the form's handler, copies the form's state back to the widgets and lets the driver start
 * the tick if one is due. The two Timer members hold the window handle by reference, so they act
 * on it once it exists.
 */
#include "platform/win32/views/main_view.h"

#include "platform/win32/keyboard.h"
#include "platform/win32/views/ids.h"
#include "platform/win32/resource.h"
#include "platform/win32/wide.h"
#include "ui/layout.h"
#include "ui/main.h"

namespace keyvane::win {

namespace {
constexpr wchar_t kClass[] = L"KeyvaneMain";

void Register(HINSTANCE inst) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // When the class is already registered in this instance, for example by an earlier MainView,
    // registration is skipped and the existing class is used.
    if (GetClassInfoExW(inst, kClass, &wc)) return;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour is given as a brush by its index plus one.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = static_cast<HICON>(LoadImageW(inst, MAKEINTRESOURCEW(IDI_KEYVANE), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    wc.hIconSm = static_cast<HICON>(LoadImageW(inst, MAKEINTRESOURCEW(IDI_KEYVANE), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    wc.lpszClassName = kClass;
    if (RegisterClassExW(&wc) == 0) throw CreationError("Cannot register the window class \"" + Narrow(kClass) + "\"");
}
}  // namespace

MainView::MainView(HINSTANCE inst, TFMain& form, Win32Keyboard* rawKeys) : inst_(inst), form_(form), rawKeys_(rawKeys) {
    Register(inst);
    // Made as a plain window and given our procedure afterwards, so that every message
    // from creation on finds `this`.
    hwnd_ = CreateWindowExW(0, kClass, Widen(form_.Caption).c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                            CW_USEDEFAULT, CW_USEDEFAULT, 600, 300, nullptr, nullptr, inst, nullptr);
    if (hwnd_ == nullptr) throw CreationError("Cannot create the main window");
    // The user data is set before the procedure is switched, so Proc finds `this` from the first
    // message it receives.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainView::Proc));
    try {
        Build();
    } catch (...) {
        Destroy();  // no destructor runs for a view that was never made
        throw;
    }
}

MainView::~MainView() { Destroy(); }

void MainView::Destroy() {
    listWatch_.Stop();
    driver_.Stop();
    tray_.Remove();
    // DefWindowProcW goes back in before DestroyWindow, so the messages sent while the window is
    // destroyed do not reach WindowProc of a view that is being torn down.
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
    DestroyWindow(hwnd_);
}

void MainView::Build() {
    dpi_ = Dpi::Of(hwnd_);
    font_.Reset(MakeFont(layout::kUiFont, dpi_));
    std::array<std::string, 5> captions;
    // Reads the first five entries of the button table: the captions, in the band's order.
    for (size_t i = 0; i < captions.size(); ++i) captions[i] = (form_.*TFMain::ToolbarButtons[i].button).Caption;
    band_.Create(hwnd_, inst_, captions, dpi_, font_.Get());
    grid_.Create(hwnd_, ids::kGrid, font_.Get(), dpi_, form_.SG1);
    tray_.Create(hwnd_, inst_, form_.TrayIcon1.Hint, form_.Exit1.Caption);
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    // Let the message through also when the shell runs at another integrity level.
    ChangeWindowMessageFilterEx(hwnd_, taskbarCreated_, MSGFLT_ALLOW, nullptr);
    // The window is sized before Layout, so the grid is placed at the real client size; Mirror
    // then sets the buttons' enabled states and the grid from the form.
    SizeAndCentre(hwnd_, layout::kMainClient);
    Layout();
    Mirror();
    // Raw keyboard input wakes the tick as a key goes down; without it the tick never sleeps.
    if (rawKeys_ != nullptr && !rawKeys_->Listen(hwnd_)) rawKeys_ = nullptr;
    // Started only after rawKeys_ is settled, so the driver never counts on a keyboard that failed
    // to listen.
    driver_.Start();
    // A folder that cannot be watched costs only the prompt reload: the list is still read at
    // start and checked before every save.
    listWatch_.Start(form_.List.Folder(), hwnd_, ids::kListFolderChanged);
}

void MainView::Timer::Start(int intervalMs) {
    // SetTimer with an id the window already uses replaces that timer, so calling Start again
    // changes the interval and adds no second timer.
    SetTimer(hwnd_, id_, static_cast<UINT>(intervalMs), nullptr);
    // The system waits at least 10 ms for a timer's first event: "at once" is a posted one.
    if (intervalMs == 0) PostMessageW(hwnd_, WM_TIMER, id_, 0);
}

void MainView::Timer::Stop() { KillTimer(hwnd_, id_); }

// Only the outer loop, level 0, gets the window's timer. Deeper levels get NoTimer, whose Start
// and Stop do nothing, so the timer already running stays as it is.
ViewTimer& MainView::TickTimer(size_t level) {
    if (level == 0) return tick_;
    return nestedTick_;
}

void MainView::Layout() {
    RECT rc;
    GetClientRect(hwnd_, &rc);
    const int top = dpi_(layout::kGridTop);
    // The height is clamped to 0 when the client is shorter than the band, e.g. a client height of
    // 0 after minimising.
    grid_.Place(0, top, rc.right, rc.bottom > top ? rc.bottom - top : 0);
    RECT band{0, 0, rc.right, dpi_(layout::kToolbarHeight)};
    // Only the band's strip is invalidated; the grid, a child window, repaints itself.
    InvalidateRect(hwnd_, &band, FALSE);
}

void MainView::ApplyDpi(Dpi dpi) {
    dpi_ = dpi;
    font_.Reset(MakeFont(layout::kUiFont, dpi));
    band_.SetDpi(dpi, font_.Get());
    grid_.SetDpi(dpi, font_.Get());
    Layout();
}

void MainView::ShowFirst() {
    SizeAndCentre(hwnd_, layout::kMainClient);
    Show();
}

void MainView::Show() {
    ShowWindow(hwnd_, SW_SHOW);  // a minimised window stays minimised
    SetForegroundWindow(hwnd_);
}

void MainView::Hide() { ShowWindow(hwnd_, SW_HIDE); }

void MainView::Balloon(const std::string& title, const std::string& text, int timeoutMs) {
    tray_.Balloon(title, text, timeoutMs);
}

template <class F>
void MainView::Call(F&& handler) {
    Guarded(form_.Ctx(), handler);
    // Order matters: the widgets and the settle timer reflect what the handler changed before the
    // driver decides whether the tick is due.
    Mirror();
    driver_.WakeIfDue();
}

void MainView::Mirror() {
    for (size_t i = 0; i < TFMain::ToolbarButtons.size(); ++i)
        band_.SetEnabled(i, (form_.*TFMain::ToolbarButtons[i].button).Enabled);
    grid_.Mirror();
    tray_.SetTip(form_.TrayIcon1.Hint);
    driver_.MirrorSettleTimer();
}

void MainView::Command(int id) {
    const int i = ToolBand::IndexOf(id);
    // A negative index means the id is not a toolbar button, and the command is ignored.
    if (i < 0) return;
    const auto click = TFMain::ToolbarButtons[static_cast<size_t>(i)].click;
    Call([&] { (form_.*click)(); });
}

void MainView::TrayEvent(LPARAM lp) {
    // The low word of lp is the mouse message that the tray icon reports.
    switch (LOWORD(lp)) {
        case WM_LBUTTONDBLCLK:
            Call([&] { form_.TrayIcon1DblClick(); });
            break;
        case WM_RBUTTONUP:
            // Only the menu's Exit command has a handler; dismissing the menu does nothing.
            if (tray_.TrackMenu() == ids::kTrayExit) Call([&] { form_.Exit1Click(); });
            break;
        default:
            break;
    }
}

LRESULT CALLBACK MainView::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<MainView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return self != nullptr ? self->WindowProc(msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT MainView::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    // RegisterWindowMessageW returns 0 on failure. The second test keeps a message numbered 0 from
    // being taken for the shell's restart.
    if (msg == taskbarCreated_ && taskbarCreated_ != 0) {
        tray_.Add();  // Explorer restarted and forgot its icons
        return 0;
    }
    switch (msg) {
        case WM_TIMER:
            if (wp == ids::kTickTimer) {
                driver_.Tick();
                return 0;
            }
            if (wp == ids::kSettleTimer) {
                // The timer is killed before the handler runs, because Call's Mirror may start the
                // settle timer again, and killing it afterwards would cancel that new wait.
                KillTimer(hwnd_, ids::kSettleTimer);  // once
                Call([&] { form_.Timer2Timer(); });
                return 0;
            }
            break;
        case WM_INPUT:
            if (rawKeys_ != nullptr) rawKeys_->TakeInput(reinterpret_cast<HRAWINPUT>(lp));
            break;  // DefWindowProc frees the input
        case ids::kListFolderChanged:
            listWatch_.Received();
            Call([&] { form_.FolderWatch1Change(); });
            return 0;
        case WM_COMMAND:
            // Other notification codes are swallowed, not passed to DefWindowProc.
            if (HIWORD(wp) == BN_CLICKED) Command(LOWORD(wp));
            return 0;
        case WM_NOTIFY: {
            LRESULT result = 0;
            bool dblClick = false;
            const bool handled = grid_.Notify(*reinterpret_cast<NMHDR*>(lp), result, dblClick);
            // The double-click handler runs after Notify has finished with the grid, and even when
            // Notify reports the message as not handled.
            if (dblClick) Call([&] { form_.SG1DblClick(); });
            if (handled) return result;
            break;
        }
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<DRAWITEMSTRUCT*>(lp);
            if (band_.DrawItem(item) || tray_.DrawItem(item)) return TRUE;
            break;
        }
        case WM_MEASUREITEM:
            if (tray_.MeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lp))) return TRUE;
            break;
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT covers the band; the grid covers the rest
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd_, &ps);
            RECT rc;
            GetClientRect(hwnd_, &rc);
            // The band paints across the whole client rectangle; WS_CLIPCHILDREN keeps it off the
            // grid's area.
            band_.Paint(dc, rc);
            EndPaint(hwnd_, &ps);
            return 0;
        }
        case WM_SIZE:
            Layout();
            return 0;
        case WM_SETFOCUS:
            SetFocus(grid_.Hwnd());  // the grid takes the keys: arrows move the selected row
            return 0;
        case ids::kRestretch:
            // The grid posts this after the user resized a column, and Layout places the grid
            // again.
            Layout();
            return 0;
        case WM_DPICHANGED: {
            const RECT* suggested = reinterpret_cast<const RECT*>(lp);
            // HIWORD(wp) is the new vertical DPI. It is applied before SetWindowPos, so the
            // WM_SIZE that follows lays out at the new scale.
            ApplyDpi(Dpi{HIWORD(wp)});
            SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_CLOSE: {
            // Hiding is the default; FormClose may change the action.
            CloseAction action = CloseAction::caHide;
            Call([&] { form_.FormClose(action); });
            if (action == CloseAction::caHide) Hide();
            if (action == CloseAction::caFree) Call([&] { form_.Exit1Click(); });
            return 0;  // caNone: the window stays; closing only hides it
        }
        case WM_ENDSESSION:
            // A nonzero wParam means the session really ends, so the program exits as through the
            // tray menu.
            if (wp) Call([&] { form_.Exit1Click(); });
            return 0;
        case ids::kTrayCallback:
            TrayEvent(lp);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace keyvane::win
