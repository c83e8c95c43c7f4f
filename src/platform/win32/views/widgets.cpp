/*
 * Shared Win32 helpers for the views: scaling 96-DPI layout values to a window's DPI, making
 * fonts, sizing and centring windows, creating and placing child controls, and reading and writing
 * control text and check states only when they change. A control that cannot be created is raised
 * as an Error carrying the system's reason.
 */
#include "platform/win32/views/widgets.h"

#include "platform/win32/wide.h"

namespace keyvane::win {

// The system's message for the last error follows a full stop.
Error CreationError(const std::string& what) { return Error(what + ". " + SystemMessage(GetLastError())); }

Dpi Dpi::Of(HWND hwnd) {
    // A null window or a 0 from GetDpiForWindow falls back to 96, which makes scaling a no-op.
    const UINT dpi = hwnd != nullptr ? GetDpiForWindow(hwnd) : 0;
    return Dpi{dpi != 0 ? dpi : 96};
}

HFONT MakeFont(const layout::Font& font, Dpi dpi) {
    LOGFONTW lf{};
    // A negative LOGFONT height sets the character height; at 120 DPI a 12 becomes -15, since
    // MulDiv(12, 120, 96) is 15.
    lf.lfHeight = -dpi(font.pixels);
    lf.lfWeight = font.weight;
    lf.lfItalic = font.italic ? TRUE : FALSE;
    lf.lfUnderline = font.underline ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(lf.lfFaceName, Widen(font.face).c_str(), LF_FACESIZE);
    return CreateFontIndirectW(&lf);
}

void SizeAndCentre(HWND hwnd, layout::Size client) {
    const Dpi dpi = Dpi::Of(hwnd);
    RECT r{0, 0, dpi(client.width), dpi(client.height)};
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    // Grows the rectangle from client size to window size using this DPI's frame widths; FALSE
    // means no menu bar.
    AdjustWindowRectExForDpi(&r, style, FALSE, exStyle, dpi.value);
    const int ww = r.right - r.left, wh = r.bottom - r.top;
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &mi);
    const RECT& work = mi.rcWork;
    // Centred on the work area, so the taskbar is left clear; a window larger than the work area
    // starts above and to the left of it.
    const int x = work.left + ((work.right - work.left) - ww) / 2;
    const int y = work.top + ((work.bottom - work.top) - wh) / 2;
    SetWindowPos(hwnd, nullptr, x, y, ww, wh, SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND CreateChild(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style, int id, HFONT font,
                 DWORD exStyle) {
    // Created at zero size for Place to size later; the control id travels in the HMENU argument.
    HWND h = CreateWindowExW(exStyle, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
    if (h == nullptr) throw CreationError("Cannot create control " + std::to_string(id) + " (" + Narrow(cls) + ")");
    if (font != nullptr) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return h;
}

void Place(HWND ctrl, Dpi dpi, int x, int y, int w, int h) {
    SetWindowPos(ctrl, nullptr, dpi(x), dpi(y), dpi(w), dpi(h), SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string GetText(HWND hwnd) {
    const int n = GetWindowTextLengthW(hwnd);
    std::wstring w(static_cast<size_t>(n) + 1, L'\0');
    // The buffer has room for the terminator, and resizing to the count copied drops it; a failure
    // gives an empty string.
    const int got = GetWindowTextW(hwnd, w.data(), n + 1);
    w.resize(static_cast<size_t>(got > 0 ? got : 0));
    return Narrow(w);
}

void SetText(HWND hwnd, const std::string& text) {
    // The comparison is done in UTF-8, before widening.
    if (GetText(hwnd) != text) SetWindowTextW(hwnd, Widen(text).c_str());
}

bool IsChecked(HWND button) { return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void SetChecked(HWND button, bool checked) {
    if (IsChecked(button) != checked) SendMessageW(button, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

std::wstring FilterToWin32(const std::string& filter) {
    if (filter.empty()) return {};
    std::wstring w = Widen(filter);
    // "Text|*.txt" becomes "Text\0*.txt\0\0": the two pushes end the last field and then the list.
    for (auto& ch : w) {
        if (ch == L'|') ch = L'\0';
    }
    w.push_back(L'\0');
    w.push_back(L'\0');
    return w;
}

}  // namespace keyvane::win
