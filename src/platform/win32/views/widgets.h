// Small helpers shared by the Win32 views: DPI scaling, fonts, control creation and text.
#pragma once

#include "platform/win32/win.h"

#include <string>

#include "store/error.h"
#include "ui/layout.h"

namespace keyvane::win {

constexpr COLORREF Colour(layout::Rgb c) { return RGB(c.r, c.g, c.b); }
constexpr layout::Rgb RgbOf(COLORREF c) { return {GetRValue(c), GetGValue(c), GetBValue(c)}; }

// The error for a window class, window or dialog that could not be made: what failed, then
// the system's reason. Made right after the failing call, before the last error changes.
Error CreationError(const std::string& what);

// Layout is written in pixels at 96 DPI and scaled to the window's monitor.
struct Dpi {
    UINT value = 96;
    int operator()(int px) const { return MulDiv(px, static_cast<int>(value), 96); }
    static Dpi Of(HWND hwnd);
};

// A font of the layout at the window's DPI (its pixels are the character height at 96 DPI, a
// negative LOGFONT height).
HFONT MakeFont(const layout::Font& font, Dpi dpi);

// Sizes a window to the client area given at 96 DPI and centres it on the work area of its
// monitor.
void SizeAndCentre(HWND hwnd, layout::Size client);

// Raises CreationError when the control cannot be made.
HWND CreateChild(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style, int id, HFONT font,
                 DWORD exStyle = 0);
void Place(HWND ctrl, Dpi dpi, int x, int y, int w, int h);

std::string GetText(HWND hwnd);
// Sets the text only when it differs, so that a caret and a selection survive a mirror.
void SetText(HWND hwnd, const std::string& text);

bool IsChecked(HWND button);
void SetChecked(HWND button, bool checked);

// Turns a filter of the form "Name|pattern|Name|pattern" into the double-null form.
std::wstring FilterToWin32(const std::string& filter);

}  // namespace keyvane::win
