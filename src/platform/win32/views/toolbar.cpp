/*
 * Builds and paints the main window's tool band: a gradient background with rounded, captioned
 * group frames, and five owner-drawn picture buttons over it. Create makes the buttons and
 * subclasses them to track the mouse. SetDpi reloads the fonts and pictures and calls Layout,
 * which places the buttons from the 96-DPI layout tables. Paint draws the band and its groups, and
 * DrawItem repaints that same background behind each button off screen before adding the hot or
 * pressed face, the picture and the caption. The hot button is the state that ButtonProc and
 * DrawItem share.
 */
#include "platform/win32/views/toolbar.h"

#include <commctrl.h>

#include "platform/win32/views/ids.h"
#include "platform/win32/resource.h"
#include "platform/win32/wide.h"
#include "platform/win32/views/widgets.h"
#include "ui/layout.h"

namespace keyvane::win {

namespace {

// The command and the picture of each button, in the order of TFMain::ToolbarButtons.
struct ButtonSpec {
    // The WM_COMMAND id the button sends.
    int command;
    // The icon resource loaded into the matching AlphaPicture.
    int icon;
};
// Index i here is index i of buttons_, enabled_, pictures_ and layout::kToolButtons.
constexpr std::array<ButtonSpec, 5> kButtons{{
    {ids::kAdd, IDI_ADD},
    {ids::kEdit, IDI_EDIT},
    {ids::kDelete, IDI_DELETE},
    {ids::kOptions, IDI_OPTIONS},
    {ids::kAbout, IDI_ABOUT},
}};

// The groups' frames and the buttons' tops within the band, at 96 DPI; the groups' and the
// buttons' left edges and widths are in layout::kToolGroups and layout::kToolButtons.
constexpr int kGroupTop = 0, kGroupHeight = 44, kButtonTop = 1;
// A caption strip under the buttons carries the group's name.
constexpr int kStripHeight = 10, kCaptionTop = 22;

constexpr COLORREF kBandTop = Colour(layout::kBandTop), kBandBottom = Colour(layout::kBandBottom);
constexpr COLORREF kGroupFill = RGB(250, 252, 255), kGroupFillBottom = RGB(228, 237, 250);
constexpr COLORREF kGroupBorder = Colour(layout::kGroupBorder), kCaptionStrip = RGB(207, 222, 243);
constexpr COLORREF kCaptionText = Colour(layout::kCaptionText);
constexpr COLORREF kHotTop = Colour(layout::kHotFill), kHotBottom = RGB(255, 214, 120);
constexpr COLORREF kHotBorder = Colour(layout::kHotBorder);
constexpr COLORREF kDownTop = Colour(layout::kPressedFill), kDownBottom = RGB(250, 180, 80);

// Only the outline is drawn; the null brush leaves the inside as it was filled before.
void RoundedFrame(HDC dc, const RECT& r, COLORREF border, int radius) {
    ScopedGdi<HPEN> pen(CreatePen(PS_SOLID, 1, border));
    Selected p(dc, pen.Get());
    Selected b(dc, GetStockObject(NULL_BRUSH));
    RoundRect(dc, r.left, r.top, r.right, r.bottom, radius, radius);
}

}  // namespace

// A linear search over the five entries; an id not on the band gives -1.
int ToolBand::IndexOf(int command) {
    for (size_t i = 0; i < kButtons.size(); ++i) {
        if (kButtons[i].command == command) return static_cast<int>(i);
    }
    return -1;
}

void ToolBand::Create(HWND parent, HINSTANCE inst, const std::array<std::string, 5>& captions, Dpi dpi, HFONT font) {
    inst_ = inst;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        // BS_OWNERDRAW sends the button's drawing to the parent as WM_DRAWITEM, which must reach
        // DrawItem.
        buttons_[i] = CreateChild(parent, L"BUTTON", Widen(captions[i]), BS_OWNERDRAW, kButtons[i].command, nullptr);
        enabled_[i] = true;
        // The subclass keeps `this`, so this ToolBand must stay at its address while the buttons
        // exist; id 1 is the one removed at WM_NCDESTROY.
        SetWindowSubclass(buttons_[i], ButtonProc, 1, reinterpret_cast<DWORD_PTR>(this));
    }
    // Buttons are created at zero size, and only get their places here.
    SetDpi(dpi, font);
}

void ToolBand::SetDpi(Dpi dpi, HFONT font) {
    dpi_ = dpi;
    font_ = font;
    groupFont_.Reset(MakeFont(layout::kToolCaptionFont, dpi));
    for (size_t i = 0; i < pictures_.size(); ++i)
        pictures_[i].Load(inst_, kButtons[i].icon, dpi(layout::kToolPictureSize));
    Layout();
}

void ToolBand::Layout() {
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const layout::ToolButton& place = layout::kToolButtons[i];
        const int groupLeft = layout::kToolGroups[static_cast<size_t>(place.group)].left;
        // The left is the group's left plus the button's offset in it, both at 96 DPI; Place
        // scales all four values.
        Place(buttons_[i], dpi_, groupLeft + place.left, kButtonTop, place.width, layout::kToolButtonHeight);
        // FALSE skips erasing, since DrawItem paints every pixel.
        InvalidateRect(buttons_[i], nullptr, FALSE);
    }
}

RECT ToolBand::GroupRect(size_t group) const {
    const layout::ToolGroup& g = layout::kToolGroups[group];
    // Each edge is scaled on its own, so the right edge is dpi(left + width) rather than dpi(left)
    // + dpi(width), and rounding cannot open gaps between shapes; at 144 DPI the height of 44
    // becomes 66.
    return RECT{dpi_(g.left), dpi_(kGroupTop), dpi_(g.left + g.width), dpi_(kGroupTop + kGroupHeight)};
}

void ToolBand::Paint(HDC dc, const RECT& client) const {
    // Only the band's height is filled, from the top of the client area.
    RECT band{client.left, 0, client.right, dpi_(layout::kToolbarHeight)};
    FillGradient(dc, band, kBandTop, kBandBottom, false);
    for (size_t g = 0; g < layout::kToolGroups.size(); ++g) {
        RECT r = GroupRect(g);
        // The fill is inset by one pixel so that the frame drawn after it lies on the border.
        RECT fill{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        FillGradient(dc, fill, kGroupFill, kGroupFillBottom, false);
        // The caption strip is the bottom kStripHeight of the group, scaled and inside the frame.
        RECT strip{fill.left, r.bottom - dpi_(kStripHeight), fill.right, fill.bottom};
        ScopedBrush stripBrush(CreateSolidBrush(kCaptionStrip));
        FillRect(dc, &strip, stripBrush.Get());
        RoundedFrame(dc, r, kGroupBorder, dpi_(5));
        Selected f(dc, groupFont_.Get());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, kCaptionText);
        // One pixel taller above and below than the strip, so the centred text is not clipped.
        RECT text{strip.left, strip.top - dpi_(1), strip.right, strip.bottom + dpi_(1)};
        const std::wstring caption = Widen(layout::kToolGroups[g].caption);
        DrawTextW(dc, caption.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

bool ToolBand::DrawItem(const DRAWITEMSTRUCT& item) const {
    size_t i = 0;
    while (i < buttons_.size() && buttons_[i] != item.hwndItem) ++i;
    if (i == buttons_.size()) return false;
    const RECT& rc = item.rcItem;
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;

    // Drawn off screen, then copied: the band behind, then the button over it.
    HDC dc = item.hDC;
    MemoryDC mem(dc);
    ScopedBitmap bmp(CreateCompatibleBitmap(dc, w, h));
    mem.Select(bmp.Get());
    RECT pos;
    GetWindowRect(item.hwndItem, &pos);
    // Converts the window rect from screen coordinates to the parent's client coordinates, where
    // Paint draws.
    MapWindowPoints(nullptr, GetParent(item.hwndItem), reinterpret_cast<POINT*>(&pos), 2);
    // Moving the origin by minus the button's position makes Paint draw exactly the part of the
    // band behind this button: a button at (60, 1) gets band pixel (60, 1) at its (0, 0).
    SetViewportOrgEx(mem.Get(), -pos.left, -pos.top, nullptr);
    RECT parentClient;
    GetClientRect(GetParent(item.hwndItem), &parentClient);
    Paint(mem.Get(), parentClient);
    // Reset so that the face, picture and caption use button coordinates.
    SetViewportOrgEx(mem.Get(), 0, 0, nullptr);

    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    const bool down = (item.itemState & ODS_SELECTED) != 0;
    // A disabled button never looks hot, even while hot_ still names it.
    const bool hot = hot_ == item.hwndItem && !disabled;
    RECT face{0, 0, w, h};
    if (down || hot) {
        RECT inner{1, 1, w - 1, h - 1};
        FillGradient(mem.Get(), inner, down ? kDownTop : kHotTop, down ? kDownBottom : kHotBottom, false);
        RoundedFrame(mem.Get(), face, kHotBorder, dpi_(4));
    }
    const AlphaPicture& pic = pictures_[i];
    // The picture is centred across the top, and greyed when disabled.
    pic.Draw(mem.Get(), (w - pic.Size()) / 2, 0, disabled);

    wchar_t caption[64] = {};
    // The caption is read back from the window text, at most 63 characters.
    GetWindowTextW(item.hwndItem, caption, 64);
    Selected f(mem.Get(), font_ != nullptr ? font_ : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(mem.Get(), TRANSPARENT);
    SetTextColor(mem.Get(), disabled ? RGB(141, 155, 173) : RGB(21, 40, 69));
    RECT text{0, dpi_(kCaptionTop), w, h};
    DrawTextW(mem.Get(), caption, -1, &text, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    // The whole button is copied to the screen in one step, so its layers never show one by one.
    BitBlt(dc, rc.left, rc.top, w, h, mem.Get(), 0, 0, SRCCOPY);
    return true;
}

void ToolBand::SetEnabled(size_t index, bool enabled) {
    // Calls EnableWindow, with its repaint, only when the state really changes.
    if (enabled_[index] == enabled) return;
    enabled_[index] = enabled;
    EnableWindow(buttons_[index], enabled ? TRUE : FALSE);
}

LRESULT CALLBACK ToolBand::ButtonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<ToolBand*>(data);
    switch (msg) {
        case WM_MOUSEMOVE:
            // hot_ is shared by all five buttons: moving onto a new one repaints the old and the
            // new one, and TrackMouseEvent is set again so that this button gets WM_MOUSELEAVE.
            if (self->hot_ != hwnd) {
                HWND old = self->hot_;
                self->hot_ = hwnd;
                if (old != nullptr) InvalidateRect(old, nullptr, FALSE);
                InvalidateRect(hwnd, nullptr, FALSE);
                TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, hwnd, 0};
                TrackMouseEvent(&tme);
            }
            break;
        case WM_MOUSELEAVE:
            // Cleared only if still this button, since another may already have become hot.
            if (self->hot_ == hwnd) self->hot_ = nullptr;
            InvalidateRect(hwnd, nullptr, FALSE);
            break;
        case WM_ERASEBKGND:
            return 1;  // WM_DRAWITEM paints every pixel
        case WM_NCDESTROY:
            RemoveWindowSubclass(hwnd, ButtonProc, 1);
            break;
        default:
            break;
    }
    // Every message still reaches the default handling, so clicks and WM_COMMAND work as usual.
    return DefSubclassProc(hwnd, msg, wp, lp);
}

}  // namespace keyvane::win
