/*
 * Shows the About dialog of a TFAbout form. Its three buttons are controls made in tab order; the
 * band above them is painted in WM_PAINT: gradient, border line, title, icon, freeware line and
 * link. The link is drawn text, not a control, so LinkRect measures it with the link font each
 * time to set the hand cursor and catch its clicks. Fonts and the icon depend on the DPI and are
 * made again on WM_DPICHANGED.
 */
#include "platform/win32/views/about_view.h"

#include <windowsx.h>

#include "platform/win32/views/ids.h"
#include "platform/win32/resource.h"
#include "platform/win32/wide.h"
#include "ui/about.h"
#include "ui/layout.h"

namespace keyvane::win {

using namespace ids::about;

namespace {
// Band colours: the gradient's two ends, its bottom line and the link text.
constexpr COLORREF kBandLeft = RGB(255, 255, 255), kBandRight = RGB(238, 244, 253);
constexpr COLORREF kBandBorder = RGB(180, 196, 222), kLink = RGB(0, 0, 128);

// Vertical places of the band's lines, at 96 DPI.
constexpr int kTitleTop = 12, kTitleHeight = 30, kIconTop = 46, kFreewareTop = 82, kLinkTop = 104, kLineHeight = 22;
}  // namespace

AboutView::AboutView(HINSTANCE inst, TFAbout& form) : DialogView(inst, form, layout::kAboutClient), about_(form) {}

// Each Reset drops the font or icon of the previous DPI, so it runs at Build and again on every
// DPI change.
void AboutView::MakeFonts() {
    titleFont_.Reset(MakeFont(layout::kAboutTitleFont, dpi_));
    freewareFont_.Reset(MakeFont(layout::kAboutFreewareFont, dpi_));
    linkFont_.Reset(MakeFont(layout::kAboutLinkFont, dpi_));
    // Loaded at the scaled size so the icon is not stretched when drawn.
    icon_.Reset(static_cast<HICON>(LoadImageW(inst_, MAKEINTRESOURCEW(IDI_KEYVANE), IMAGE_ICON,
                                              dpi_(layout::kAboutIconSize), dpi_(layout::kAboutIconSize), 0)));
}

void AboutView::Build() {
    MakeFonts();
    // Created in the designed tab order.
    constexpr DWORD kPush = WS_TABSTOP | BS_PUSHBUTTON;
    using A = layout::AboutControl;
    AddButtons(layout::InTabOrder<CaptionedButton>(layout::kAboutTabOrder,
                                                   {{A::Button1, {&about_.Button1.Caption, kPush, kDonate}},
                                                    {A::Button2, {&about_.Button2.Caption, kPush, kForum}},
                                                    {A::Button3, {&about_.Button3.Caption, kPush, kWebPage}}}));
}

void AboutView::Layout() {
    // Web page and Forum share one row; Donate spans both: 8 + 285 = 293 = 154 + 139.
    Place(GetDlgItem(hwnd_, kWebPage), dpi_, 8, 145, 139, 25);
    Place(GetDlgItem(hwnd_, kForum), dpi_, 154, 145, 139, 25);
    Place(GetDlgItem(hwnd_, kDonate), dpi_, 8, 176, 285, 25);
}

void AboutView::Command(int id, int code) {
    if (code != BN_CLICKED) return;
    switch (id) {
        case kWebPage:
            // Button3 is the web page, Button2 the forum and Button1 the donation, as paired in
            // Build.
            Call([&] { about_.Button3Click(); });
            break;
        case kForum:
            Call([&] { about_.Button2Click(); });
            break;
        case kDonate:
            Call([&] { about_.Button1Click(); });
            break;
        default:
            break;  // IDCANCEL from Esc: the About dialog has no cancel button
    }
}

// Measured anew on each call, so a changed text, font or client width is taken into account.
RECT AboutView::LinkRect() const {
    SIZE size{};
    {
        // The device context is released at the end of this block, before the client rectangle is
        // read.
        const WindowDC dc(hwnd_);
        Selected f(dc.Get(), linkFont_.Get());
        const std::wstring text = Widen(about_.Label2);
        GetTextExtentPoint32W(dc.Get(), text.c_str(), static_cast<int>(text.size()), &size);
    }
    RECT client;
    GetClientRect(hwnd_, &client);
    // Centred as DrawTextW centres it: a client 300 wide and text 120 wide give left 90.
    const int left = (client.right - size.cx) / 2;
    return RECT{left, dpi_(kLinkTop), left + size.cx, dpi_(kLinkTop) + size.cy};
}

void AboutView::Paint(HDC dc) {
    RECT client;
    GetClientRect(hwnd_, &client);
    RECT band{0, 0, client.right, dpi_(layout::kAboutBandHeight)};
    FillGradient(dc, band, kBandLeft, kBandRight, true);
    // The band's last pixel row.
    RECT border{0, band.bottom - 1, client.right, band.bottom};
    ScopedBrush borderBrush(CreateSolidBrush(kBandBorder));
    FillRect(dc, &border, borderBrush.Get());

    // Text cells are left unfilled so the gradient shows behind them.
    SetBkMode(dc, TRANSPARENT);
    auto line = [&](HFONT font, COLORREF colour, const std::string& text, int top, int height) {
        Selected f(dc, font);
        SetTextColor(dc, colour);
        RECT r{0, dpi_(top), client.right, dpi_(top + height)};
        const std::wstring w = Widen(text);
        DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &r, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    };
    line(titleFont_.Get(), RGB(30, 30, 30), about_.Label10, kTitleTop, kTitleHeight);
    const int iconSize = dpi_(layout::kAboutIconSize);
    // Centred horizontally like the text lines.
    DrawIconEx(dc, (client.right - iconSize) / 2, dpi_(kIconTop), icon_.Get(), iconSize, iconSize, 0, nullptr,
               DI_NORMAL);
    line(freewareFont_.Get(), RGB(60, 60, 60), about_.Label1, kFreewareTop, kLineHeight);
    line(linkFont_.Get(), kLink, about_.Label2, kLinkTop, kLineHeight);
}

bool AboutView::Message(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result) {
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd_, &ps);
            Paint(dc);
            EndPaint(hwnd_, &ps);
            result = TRUE;
            return true;
        }
        case WM_SETCURSOR: {
            POINT pt;
            GetCursorPos(&pt);
            ScreenToClient(hwnd_, &pt);
            const RECT link = LinkRect();
            // `wp` is the window under the cursor; over a child button the default cursor stays.
            if (reinterpret_cast<HWND>(wp) == hwnd_ && PtInRect(&link, pt)) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                // A dialog procedure returns its answer in DWLP_MSGRESULT; TRUE stops the default
                // cursor from replacing the hand.
                SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, TRUE);
                result = TRUE;
                return true;
            }
            return false;
        }
        case WM_LBUTTONUP: {
            // Client coordinates, like those of LinkRect.
            const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            const RECT link = LinkRect();
            // A release anywhere else in the dialog is taken here too and does nothing.
            if (PtInRect(&link, pt)) Call([&] { about_.Label2Click(); });
            result = TRUE;
            return true;
        }
        case WM_DPICHANGED:
            // The high word holds the new vertical DPI.
            dpi_ = Dpi{HIWORD(wp)};
            MakeFonts();
            return false;  // the base moves the window and lays it out
        default:
            return false;
    }
}

}  // namespace keyvane::win
