/*
 * Creates each modal dialog window from an empty in-memory template and hands its messages to a
 * DialogView subclass. Create passes this through CreateDialogIndirectParamW. Proc stores it in
 * DWLP_USER on WM_INITDIALOG, and Init then sets the caption, DPI and font, lets the subclass
 * Build, sizes and centres the window, and runs Layout and Mirror. An exception from Init is held
 * and rethrown once creation returns. DialogProc offers each message to Message first, then
 * handles commands, the close box, DPI changes and destruction.
 */
#include "platform/win32/views/dialog.h"

#include <utility>

#include "platform/win32/wide.h"

namespace keyvane::win {

namespace {
// An empty dialog template: the controls are added in code, sizes in pixels.
struct alignas(4) EmptyTemplate {
    // The three zero words after the header mean no menu, the default dialog class and an empty
    // title; a zeroed head has no items. DLGTEMPLATE must sit on a DWORD boundary, hence
    // alignas(4).
    DLGTEMPLATE head;
    WORD menu = 0, windowClass = 0, title = 0;
};

// Returning TRUE keeps the enumeration going, and EnumChildWindows also reaches the children of
// children.
BOOL CALLBACK SetFontOf(HWND child, LPARAM font) {
    SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    return TRUE;
}
}  // namespace

DialogView::~DialogView() {
    if (hwnd_ == nullptr) return;
    // The derived view is already gone: the notifications its controls send while they are
    // destroyed (a focused combo box's CBN_KILLFOCUS) must not reach its handlers.
    SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
    DestroyWindow(hwnd_);
}

HWND DialogView::Create(HWND owner) {
    EmptyTemplate tpl{};
    tpl.head.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    tpl.head.dwExtendedStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    const HWND made =
        CreateDialogIndirectParamW(inst_, &tpl.head, owner, &DialogView::Proc, reinterpret_cast<LPARAM>(this));
    // Checked before the null result, so what a control raised wins over the generic
    // CreationError; hwnd_ may already be set because WM_INITDIALOG ran.
    if (initError_) {
        if (hwnd_ != nullptr) DestroyWindow(hwnd_);
        std::rethrow_exception(std::exchange(initError_, nullptr));
    }
    if (made == nullptr) throw CreationError("Cannot create the dialog \"" + form_.Caption + "\"");
    return hwnd_;
}

void DialogView::SetFonts() { EnumChildWindows(hwnd_, SetFontOf, reinterpret_cast<LPARAM>(font_.Get())); }

INT_PTR CALLBACK DialogView::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* self = reinterpret_cast<DialogView*>(lp);
        SetWindowLongPtrW(hwnd, DWLP_USER, lp);
        self->hwnd_ = hwnd;
        try {
            self->Init();
        } catch (...) {
            self->initError_ = std::current_exception();
        }
        // FALSE keeps the dialog manager from setting its own default focus, since Init has
        // already chosen it.
        return FALSE;
    }
    // Messages that arrive before WM_INITDIALOG, or after the pointer is cleared, find no view and
    // get FALSE.
    auto* self = reinterpret_cast<DialogView*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    return self != nullptr ? self->DialogProc(msg, wp, lp) : FALSE;
}

void DialogView::Init() {
    SetWindowTextW(hwnd_, Widen(form_.Caption).c_str());
    dpi_ = Dpi::Of(hwnd_);
    font_.Reset(MakeFont(layout::kUiFont, dpi_));
    Build();
    SizeAndCentre(hwnd_, client_);
    Layout();
    Mirror();
    // Focus on the first control of the tab order.
    SetFocus(GetNextDlgTabItem(hwnd_, nullptr, FALSE));
}

INT_PTR DialogView::DialogProc(UINT msg, WPARAM wp, LPARAM lp) {
    INT_PTR result = 0;
    if (Message(msg, wp, lp, result)) return result;
    switch (msg) {
        case WM_COMMAND:
            Command(LOWORD(wp), HIWORD(wp));
            return TRUE;
        case WM_CLOSE:
            CloseBox();
            return TRUE;
        case WM_DPICHANGED: {
            // The high word carries the Y DPI; r is the window rectangle the system proposes for
            // the new DPI.
            dpi_ = Dpi{HIWORD(wp)};
            font_.Reset(MakeFont(layout::kUiFont, dpi_));
            SetFonts();
            const RECT* r = reinterpret_cast<const RECT*>(lp);
            SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            Layout();
            InvalidateRect(hwnd_, nullptr, TRUE);
            return TRUE;
        }
        case WM_DESTROY:
            // Clearing hwnd_ lets Call skip Mirror after a handler has closed the dialog, and lets
            // the destructor skip DestroyWindow.
            SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
            hwnd_ = nullptr;
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace keyvane::win
