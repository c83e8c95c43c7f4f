#include "platform/win32/views/grid_view.h"

#include <windowsx.h>

#include <algorithm>
#include <string_view>

#include "platform/win32/icons.h"
#include "platform/win32/views/ids.h"
#include "platform/win32/wide.h"
#include "store/icons.h"
#include "store/text.h"
#include "ui/layout.h"
#include "ui/main.h"

namespace keyvane::win {

namespace {

using layout::kStretchColumn;
constexpr int kMinStretch = 24;
constexpr int kTextPad = 4;

void Fill(HDC dc, const RECT& r, COLORREF colour) {
    SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

// The hovered row, over this system's colours.
COLORREF HoverColour() {
    return Colour(layout::HoverColour(RgbOf(GetSysColor(COLOR_WINDOW)), RgbOf(GetSysColor(COLOR_HIGHLIGHT))));
}

}  // namespace

void GridView::Create(HWND parent, int id, HFONT font, Dpi dpi, StringGrid& grid) {
    grid_ = &grid;
    dpi_ = dpi;
    hwnd_ = CreateChild(
        parent, WC_LISTVIEWW, L"",
        WS_TABSTOP | WS_HSCROLL | WS_VSCROLL | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA, id, font,
        WS_EX_CLIENTEDGE);
    // No LVS_EX_GRIDLINES: its lines have the system's colour; the cells draw the designed ones.
    ListView_SetExtendedListViewStyle(hwnd_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    SetWindowSubclass(hwnd_, ListProc, 1, reinterpret_cast<DWORD_PTR>(this));
    SetWindowSubclass(ListView_GetHeader(hwnd_), HeaderProc, 1, reinterpret_cast<DWORD_PTR>(this));
    SetDpi(dpi, font);
}

void GridView::SetDpi(Dpi dpi, HFONT font) {
    const UINT old = dpi_.value;
    dpi_ = dpi;
    font_ = font;
    bold_.Reset(MakeFont(layout::kActiveCellFont, dpi));
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    const int iconSize = GetSystemMetricsForDpi(SM_CXSMICON, dpi.value);
    icons_.SetSize(iconSize > 0 ? iconSize : dpi(layout::kGridIconSize));
    // The list makes its rows as high as its small images: an empty list of the row's height
    // sets it, whatever the font.
    const int rowHeight = std::max(dpi(layout::kGridRowHeight), icons_.Size() + dpi(2)) - 1;
    const ScopedImageList previous(  // no longer the view's (no LVS_SHAREIMAGELISTS)
        ListView_SetImageList(hwnd_, ImageList_Create(1, rowHeight, ILC_COLOR32, 0, 0), LVSIL_SMALL));
    if (!columns_.empty() && old != dpi.value) {
        for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
            ListView_SetColumnWidth(hwnd_, i, MulDiv(ListView_GetColumnWidth(hwnd_, i), dpi.value, old));
        }
    }
    shownRevision_ = ~std::uint64_t{0};
    Mirror();
}

void GridView::Place(int x, int y, int w, int h) {
    SetWindowPos(hwnd_, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    Stretch();
}

void GridView::BuildColumns() {
    const ShortcutTable& t = grid_->Table;
    const int count = layout::GridColumns(t.ColCount());
    if (static_cast<int>(columns_.size()) != count) {
        // Columns only ever come at the end (a table only widens) or all go (a smaller import).
        if (static_cast<int>(columns_.size()) > count) {
            while (ListView_DeleteColumn(hwnd_, 0)) {}
            columns_.clear();
        }
        for (int i = static_cast<int>(columns_.size()); i < count; ++i) {
            LVCOLUMNW lvc{};
            lvc.mask = LVCF_WIDTH | LVCF_FMT | LVCF_TEXT;
            lvc.cx = dpi_(layout::ColumnWidth(i));
            lvc.fmt = LVCFMT_LEFT;
            lvc.pszText = const_cast<wchar_t*>(L"");
            ListView_InsertColumn(hwnd_, i, &lvc);
            columns_.push_back(layout::TableColumn(i));
        }
    }
    // Header captions, centred where the cell says so.
    HWND header = ListView_GetHeader(hwnd_);
    for (size_t i = 0; i < columns_.size(); ++i) {
        const std::string_view cell = t.Cell(columns_[i], 0);
        std::wstring text = Widen(VisibleText(cell));
        HDITEMW hd{};
        hd.mask = HDI_FORMAT | HDI_TEXT;
        hd.fmt = HDF_STRING | (Centred(cell) ? HDF_CENTER : HDF_LEFT);
        hd.pszText = text.data();
        Header_SetItem(header, static_cast<int>(i), &hd);
    }
    activeColumn_ = std::min(activeColumn_, static_cast<int>(columns_.size()) - 1);
}

void GridView::Stretch() {
    if (columns_.size() <= static_cast<size_t>(kStretchColumn)) return;
    RECT rc;
    GetClientRect(hwnd_, &rc);
    int others = 0;
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
        if (i != kStretchColumn) others += ListView_GetColumnWidth(hwnd_, i);
    }
    const int width = std::max(dpi_(kMinStretch), static_cast<int>(rc.right - rc.left) - others);
    if (ListView_GetColumnWidth(hwnd_, kStretchColumn) != width) {
        syncing_ = true;
        ListView_SetColumnWidth(hwnd_, kStretchColumn, width);
        syncing_ = false;
    }
}

void GridView::Rebuild() {
    const ShortcutTable& t = grid_->Table;
    syncing_ = true;
    BuildColumns();
    ListView_SetItemCountEx(hwnd_, t.RowCount() - 1, LVSICF_NOSCROLL);
    InvalidateRect(hwnd_, nullptr, FALSE);
    shownRevision_ = t.Revision();
    shownRow_ = -1;
    syncing_ = false;
    FollowPointer();
    Stretch();  // the vertical scroll bar may have come or gone
}

void GridView::SelectRow() {
    syncing_ = true;
    const int item = grid_->Row - 1;
    // Only the row that is selected now loses it: a state set on all rows (item -1) is a
    // walk over every row in some list views (Wine's: 0.8 s for 3,000 rows).
    for (const UINT state : {LVNI_SELECTED, LVNI_FOCUSED}) {
        const int old = ListView_GetNextItem(hwnd_, -1, state);
        if (old >= 0 && old != item)
            ListView_SetItemState(hwnd_, old, 0, state == LVNI_SELECTED ? LVIS_SELECTED : LVIS_FOCUSED);
    }
    ListView_SetItemState(hwnd_, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(hwnd_, item, FALSE);
    shownRow_ = grid_->Row;
    syncing_ = false;
}

void GridView::Mirror() {
    if (grid_->Table.Revision() != shownRevision_) Rebuild();
    if (grid_->Row != shownRow_) SelectRow();
}

HFONT GridView::CellFont(int item, int subItem) const {
    return item == grid_->Row - 1 && subItem == activeColumn_ ? bold_.Get() : font_;
}

void GridView::RedrawRow(int item) {
    if (item >= 0) ListView_RedrawItems(hwnd_, item, item);
}

void GridView::SetHotRow(int item) {
    if (item == hotRow_) return;
    RedrawRow(hotRow_);
    hotRow_ = item;
    RedrawRow(hotRow_);
}

void GridView::FollowPointer() {
    POINT p;
    GetCursorPos(&p);
    if (WindowFromPoint(p) != hwnd_) {
        SetHotRow(-1);
        return;
    }
    LVHITTESTINFO hit{};
    hit.pt = p;
    ScreenToClient(hwnd_, &hit.pt);
    const int item = ListView_HitTest(hwnd_, &hit);
    SetHotRow((hit.flags & LVHT_ONITEM) ? item : -1);
}

void GridView::SetActiveColumn(int subItem) {
    if (subItem < 0 || subItem >= static_cast<int>(columns_.size()) || subItem == activeColumn_) return;
    activeColumn_ = subItem;
    RedrawRow(grid_->Row - 1);
}

RECT GridView::CellRect(int item, int subItem) const {
    RECT rc{};
    if (subItem == 0) {
        // Column 0's bounds are the whole row's.
        ListView_GetItemRect(hwnd_, item, &rc, LVIR_BOUNDS);
        rc.right = rc.left + ListView_GetColumnWidth(hwnd_, 0);
    } else {
        ListView_GetSubItemRect(hwnd_, item, subItem, LVIR_BOUNDS, &rc);
    }
    return rc;
}

void GridView::DrawCell(HDC dc, int item, int subItem) {
    const ShortcutTable& t = grid_->Table;
    const int r = item + 1;
    const RECT rc = CellRect(item, subItem);
    const bool selected = ListView_GetItemState(hwnd_, item, LVIS_SELECTED) != 0;
    const bool focused = GetFocus() == hwnd_;
    COLORREF back = item == hotRow_ ? HoverColour() : GetSysColor(COLOR_WINDOW);
    COLORREF fore = GetSysColor(COLOR_WINDOWTEXT);
    if (selected) {  // the platform's selection colours
        back = GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
        fore = GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    }
    const RECT face{rc.left, rc.top, rc.right - 1, rc.bottom - 1};
    Fill(dc, face, back);
    const COLORREF line = Colour(layout::kCellLine);
    Fill(dc, RECT{rc.right - 1, rc.top, rc.right, rc.bottom}, line);
    Fill(dc, RECT{rc.left, rc.bottom - 1, rc.right - 1, rc.bottom}, line);
    if (subItem == 0) {
        // The row's picture, in the middle of its cell, at the window's DPI.
        const Picture* picture = t.PictureAt(r);
        if (picture == nullptr || picture->Icon() == 0) return;
        const int size = icons_.Size();
        icons_.Draw(dc, Win32IconSource::SystemIndex(picture->Icon()), face.left + (face.right - face.left - size) / 2,
                    face.top + (face.bottom - face.top - size) / 2);
        return;
    }
    const std::string_view cell = t.Cell(columns_[static_cast<size_t>(subItem)], r);
    const std::wstring text = Widen(VisibleText(cell));
    const Selected font(dc, CellFont(item, subItem));
    SetTextColor(dc, fore);
    SetBkMode(dc, TRANSPARENT);
    RECT tr{face.left + dpi_(kTextPad), face.top, face.right - dpi_(kTextPad), face.bottom};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr,
              (Centred(cell) ? DT_CENTER : DT_LEFT) | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

LRESULT GridView::CustomDraw(NMLVCUSTOMDRAW& cd) {
    const int item = static_cast<int>(cd.nmcd.dwItemSpec);
    switch (cd.nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT:
            return CDRF_NOTIFYSUBITEMDRAW | CDRF_NOTIFYPOSTPAINT;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
            // Every cell is drawn here: centred texts, the designed lines, the hovered row,
            // the bold active cell and the icon in the middle.
            if (cd.iSubItem >= 0 && cd.iSubItem < static_cast<int>(columns_.size())) {
                DrawCell(cd.nmcd.hdc, item, cd.iSubItem);
            }
            return CDRF_SKIPDEFAULT;
        case CDDS_ITEMPOSTPAINT: {
            // The platform's focus rectangle around the focused row, as the list draws it,
            // hidden until the keyboard is used where the system says so.
            const bool hidden = (SendMessageW(hwnd_, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) != 0;
            if (GetFocus() == hwnd_ && !hidden && ListView_GetItemState(hwnd_, item, LVIS_FOCUSED) != 0) {
                RECT rc{};
                ListView_GetItemRect(hwnd_, item, &rc, LVIR_BOUNDS);
                rc.right -= 1;
                rc.bottom -= 1;
                SetTextColor(cd.nmcd.hdc, GetSysColor(COLOR_WINDOWTEXT));
                SetBkColor(cd.nmcd.hdc, GetSysColor(COLOR_WINDOW));
                DrawFocusRect(cd.nmcd.hdc, &rc);
            }
            return CDRF_DODEFAULT;
        }
        default:
            return CDRF_DODEFAULT;
    }
}

bool GridView::Notify(const NMHDR& hdr, LRESULT& result, bool& dblClick) {
    dblClick = false;
    HWND header = ListView_GetHeader(hwnd_);
    if (hdr.hwndFrom == header) {
        if (hdr.code == NM_DBLCLK) dblClick = true;  // told by HeaderProc
        if ((hdr.code == HDN_ENDTRACKW || hdr.code == HDN_ITEMCHANGEDW) && !syncing_) {
            // The user resized a column: column 2 takes up the rest again.
            PostMessageW(GetParent(hwnd_), ids::kRestretch, 0, 0);
        }
        return false;
    }
    if (hdr.hwndFrom != hwnd_) return false;
    switch (hdr.code) {
        case LVN_GETDISPINFOW: {
            // Asked for by accessibility and type-ahead; the cells themselves are drawn above.
            auto& info = reinterpret_cast<NMLVDISPINFOW&>(const_cast<NMHDR&>(hdr));
            LVITEMW& it = info.item;
            const int r = it.iItem + 1;
            if ((it.mask & LVIF_TEXT) && it.cchTextMax > 0) {
                const size_t sub = static_cast<size_t>(it.iSubItem);
                std::wstring text = sub == 0 || sub >= columns_.size()
                                        ? std::wstring()
                                        : Widen(VisibleText(grid_->Table.Cell(columns_[sub], r)));
                lstrcpynW(it.pszText, text.c_str(), it.cchTextMax);
            }
            if (it.mask & LVIF_IMAGE) it.iImage = I_IMAGENONE;
            result = 0;
            return true;
        }
        case LVN_ITEMCHANGED: {
            const auto& nm = reinterpret_cast<const NMLISTVIEW&>(hdr);
            if (!syncing_ && nm.iItem >= 0 && (nm.uNewState & LVIS_SELECTED) && !(nm.uOldState & LVIS_SELECTED)) {
                grid_->Row = nm.iItem + 1;
                shownRow_ = grid_->Row;
            }
            return false;
        }
        case LVN_KEYDOWN: {
            // Left and right move the active cell along its row, as in a grid.
            const auto& key = reinterpret_cast<const NMLVKEYDOWN&>(hdr);
            if (key.wVKey == VK_LEFT) SetActiveColumn(activeColumn_ - 1);
            if (key.wVKey == VK_RIGHT) SetActiveColumn(activeColumn_ + 1);
            return false;
        }
        case NM_CLICK:
        case NM_RCLICK: {
            // A click beside the rows keeps the current row, as a grid always has one.
            const auto& nm = reinterpret_cast<const NMITEMACTIVATE&>(hdr);
            if (nm.iItem < 0) SelectRow();
            return false;
        }
        case NM_DBLCLK:
            dblClick = true;
            return false;
        case NM_CUSTOMDRAW:
            result = CustomDraw(reinterpret_cast<NMLVCUSTOMDRAW&>(const_cast<NMHDR&>(hdr)));
            return true;
        case NM_SETFOCUS:
        case NM_KILLFOCUS:
            InvalidateRect(hwnd_, nullptr, FALSE);  // selection colours follow the focus
            return false;
        default:
            return false;
    }
}

void GridView::PaintHeader(HWND header) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(header, &ps);
    RECT client;
    GetClientRect(header, &client);
    Fill(dc, ps.rcPaint, Colour(layout::kHeaderFace));
    const COLORREF line = Colour(layout::kHeaderLine);
    const Selected font(dc, reinterpret_cast<HFONT>(SendMessageW(header, WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    const int count = Header_GetItemCount(header);
    for (int i = 0; i < count; ++i) {
        RECT r{};
        Header_GetItemRect(header, i, &r);
        if (r.left >= ps.rcPaint.right) break;  // the rest lie further right
        if (r.right <= ps.rcPaint.left) continue;
        wchar_t text[256] = L"";
        HDITEMW hd{};
        hd.mask = HDI_TEXT | HDI_FORMAT;
        hd.pszText = text;
        hd.cchTextMax = 256;
        Header_GetItem(header, i, &hd);
        RECT tr{r.left + dpi_(kTextPad), r.top, r.right - 1 - dpi_(kTextPad), r.bottom - 1};
        DrawTextW(dc, text, -1, &tr,
                  ((hd.fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER : DT_LEFT) | DT_VCENTER | DT_SINGLELINE |
                      DT_NOPREFIX | DT_END_ELLIPSIS);
        Fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, line);
    }
    Fill(dc, RECT{client.left, client.bottom - 1, client.right, client.bottom}, line);
    EndPaint(header, &ps);
}

LRESULT CALLBACK GridView::ListProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<GridView*>(data);
    switch (msg) {
        case WM_MOUSEMOVE: {
            if (!self->tracking_) {
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
                self->tracking_ = TrackMouseEvent(&track) != FALSE;
            }
            LVHITTESTINFO hit{};
            hit.pt = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            const int item = ListView_HitTest(hwnd, &hit);
            self->SetHotRow((hit.flags & LVHT_ONITEM) ? item : -1);
            break;
        }
        case WM_MOUSELEAVE:
            self->tracking_ = false;
            self->SetHotRow(-1);
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            // The clicked cell becomes the active one (before the list's own click handling,
            // which may wait for a drag).
            LVHITTESTINFO hit{};
            hit.pt = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            if (ListView_SubItemHitTest(hwnd, &hit) >= 0) self->SetActiveColumn(hit.iSubItem);
            break;
        }
        case WM_VSCROLL:
        case WM_MOUSEWHEEL: {
            // The rows move under a pointer that stands still.
            const LRESULT r = DefSubclassProc(hwnd, msg, wp, lp);
            self->FollowPointer();
            return r;
        }
        case WM_NCDESTROY:
            RemoveWindowSubclass(hwnd, ListProc, 1);
            break;
        default:
            break;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

LRESULT CALLBACK GridView::HeaderProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<GridView*>(data);
    switch (msg) {
        case HDM_LAYOUT: {
            // The header row has its designed height, whatever the font.
            const LRESULT r = DefSubclassProc(hwnd, msg, wp, lp);
            auto* place = reinterpret_cast<HDLAYOUT*>(lp);
            const int height = self->dpi_(layout::kGridHeaderHeight);
            place->pwpos->cy = height;
            place->prc->top = place->pwpos->y + height;
            return r;
        }
        case WM_LBUTTONDBLCLK: {
            // The header row is the grid's too: a double-click there edits as one on a row does,
            // so the header tells the grid's parent as the list does (NM_DBLCLK). One on a
            // divider keeps its meaning: the list sizes the column left of it to its contents.
            HDHITTESTINFO hit{};
            hit.pt = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            SendMessageW(hwnd, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
            if (hit.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) break;
            NMHDR told{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), NM_DBLCLK};
            SendMessageW(GetParent(self->hwnd_), WM_NOTIFY, told.idFrom, reinterpret_cast<LPARAM>(&told));
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT covers it all
        case WM_PAINT:
            // The designed lines around header cells; the system's header draws its own colour.
            self->PaintHeader(hwnd);
            return 0;
        case WM_NCDESTROY:
            RemoveWindowSubclass(hwnd, HeaderProc, 1);
            break;
        default:
            break;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

}  // namespace keyvane::win
