/*
 * Shows the main window's table in an owner-data list view, where list item i is table row i + 1
 * and table row 0 holds the header captions. Sync compares the table's revision and selected row
 * with the last ones shown; Rebuild remakes the columns, icons and item count, and SelectRow
 * pushes the grid's row into the list. Notify answers the list's requests for text and pictures
 * from the table, copies a user's selection back into the grid, and draws each text cell itself.
 * syncing_ marks changes the code makes itself, so that the notifications they raise are not taken
 * for the user's.
 */
#include "platform/win32/grid.h"

#include <algorithm>

#include "platform/win32/handles.h"
#include "platform/win32/ids.h"
#include "platform/win32/wide.h"
#include "store/text.h"
#include "ui/layout.h"
#include "ui/main.h"

namespace keyvane::win {

namespace {

using layout::kStretchColumn;
// In unscaled units, passed through dpi_ like the other sizes: the stretch column never gets
// narrower than this.
constexpr int kMinStretch = 24;
constexpr int kTextPad = 4;

// A cell is centred when its text holds kCenterSuffix anywhere.
bool Centred(std::string_view cell) { return cell.find(kCenterSuffix) != std::string_view::npos; }

}  // namespace

// The header is subclassed with `this` as its data so that HeaderProc can reach dpi_; SetDpi then
// sets the font and image list and forces a rebuild.
void GridView::Create(HWND parent, int id, HFONT font, Dpi dpi, Grid& grid) {
    grid_ = &grid;
    dpi_ = dpi;
    hwnd_ = CreateChild(
        parent, WC_LISTVIEWW, L"",
        WS_TABSTOP | WS_HSCROLL | WS_VSCROLL | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA, id, font,
        WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(hwnd_, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
    SetWindowSubclass(ListView_GetHeader(hwnd_), HeaderProc, 1, reinterpret_cast<DWORD_PTR>(this));
    SetDpi(dpi, font);
}

void GridView::SetDpi(Dpi dpi, HFONT font) {
    const UINT old = dpi_.value;
    dpi_ = dpi;
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    const int size = GetSystemMetricsForDpi(SM_CXSMICON, dpi.value);
    // A new image list on every call; ListView_SetImageList returns the one it replaces, which the
    // ScopedImageList below frees at the end of scope.
    images_ = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 8, 8);
    const ScopedImageList previous(ListView_SetImageList(hwnd_, images_, LVSIL_SMALL));  // no longer the view's
    // Skipped on the first call, when columns_ is empty. Widths scale by the ratio of the two
    // DPIs: 100 px at 96 becomes MulDiv(100, 144, 96) = 150 px at 144.
    if (!columns_.empty() && old != dpi.value) {
        for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
            ListView_SetColumnWidth(hwnd_, i, MulDiv(ListView_GetColumnWidth(hwnd_, i), dpi.value, old));
        }
    }
    // The all-ones sentinel makes Sync call Rebuild, which fills the new, empty image list.
    shownRevision_ = ~std::uint64_t{0};
    Sync();
}

void GridView::Place(int x, int y, int w, int h) {
    SetWindowPos(hwnd_, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    Stretch();
}

void GridView::BuildColumns() {
    const ShortcutTable& t = grid_->Table;
    std::vector<int> wanted;  // columns 6 to 10 are never shown
    for (int c = 0; c < layout::kShownColumns; ++c) wanted.push_back(c);
    for (int c = col::Count; c < t.ColCount(); ++c) wanted.push_back(c);
    if (wanted != columns_) {
        // Deletes column 0 until no column is left.
        while (ListView_DeleteColumn(hwnd_, 0)) {}
        for (size_t i = 0; i < wanted.size(); ++i) {
            LVCOLUMNW lvc{};
            lvc.mask = LVCF_WIDTH | LVCF_FMT | LVCF_TEXT;
            // The width comes from the list position i, not from the table column, and is scaled
            // for the DPI.
            lvc.cx = dpi_(layout::ColumnWidth(static_cast<int>(i)));
            lvc.fmt = LVCFMT_LEFT;
            lvc.pszText = const_cast<wchar_t*>(L"");
            ListView_InsertColumn(hwnd_, static_cast<int>(i), &lvc);
        }
        columns_ = wanted;
    }
    // Header captions, centred where the cell says so.
    HWND header = ListView_GetHeader(hwnd_);
    for (size_t i = 0; i < columns_.size(); ++i) {
        // Row 0 of the table holds the captions.
        const std::string_view cell = t.Cell(columns_[i], 0);
        std::wstring text = Widen(VisibleText(cell));
        HDITEMW hd{};
        hd.mask = HDI_FORMAT | HDI_TEXT;
        hd.fmt = HDF_STRING | (Centred(cell) ? HDF_CENTER : HDF_LEFT);
        hd.pszText = text.data();
        Header_SetItem(header, static_cast<int>(i), &hd);
    }
}

void GridView::Stretch() {
    // Without a column at kStretchColumn there is nothing to stretch.
    if (columns_.size() <= static_cast<size_t>(kStretchColumn)) return;
    RECT rc;
    GetClientRect(hwnd_, &rc);
    int others = 0;
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
        if (i != kStretchColumn) others += ListView_GetColumnWidth(hwnd_, i);
    }
    // The stretch column takes the client width left over by the others, at least kMinStretch
    // scaled: client 600 with others 450 gives 150; with others 590 it gives the minimum.
    const int width = std::max(dpi_(kMinStretch), static_cast<int>(rc.right - rc.left) - others);
    if (ListView_GetColumnWidth(hwnd_, kStretchColumn) != width) {
        // The header notifications this width change raises would otherwise post kRestretch and
        // come back here.
        syncing_ = true;
        ListView_SetColumnWidth(hwnd_, kStretchColumn, width);
        syncing_ = false;
    }
}

void GridView::Rebuild() {
    const ShortcutTable& t = grid_->Table;
    syncing_ = true;
    BuildColumns();
    // The list copies each icon: the icon list may free its pictures at any time.
    ImageList_RemoveAll(images_);
    // One slot per list item, that is, per table row after row 0; max guards a table with no rows.
    imageOfRow_.assign(static_cast<size_t>(std::max(0, t.RowCount() - 1)), -1);
    for (int r = 1; r < t.RowCount(); ++r) {
        const Picture* pic = t.PictureAt(r);
        if (pic != nullptr && pic->Icon() != 0) {
            // ReplaceIcon with -1 appends and returns the new index, or -1 on failure, which
            // leaves the row without a picture.
            imageOfRow_[static_cast<size_t>(r - 1)] =
                ImageList_ReplaceIcon(images_, -1, reinterpret_cast<HICON>(pic->Icon()));
        }
    }
    ListView_SetItemCountEx(hwnd_, t.RowCount() - 1, LVSICF_NOSCROLL);
    InvalidateRect(hwnd_, nullptr, FALSE);
    shownRevision_ = t.Revision();
    // Forces Sync's next check to call SelectRow, which puts the selection back after the item
    // count changed.
    shownRow_ = -1;
    syncing_ = false;
    Stretch();  // the vertical scroll bar may have come or gone
}

void GridView::SelectRow() {
    syncing_ = true;
    const int item = grid_->Row - 1;
    // Item -1 clears the selection and focus of every item before one item gets them.
    ListView_SetItemState(hwnd_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(hwnd_, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(hwnd_, item, FALSE);
    shownRow_ = grid_->Row;
    syncing_ = false;
}

void GridView::Sync() {
    // Rebuild comes first: the item count must cover the row before SelectRow selects it.
    if (grid_->Table.Revision() != shownRevision_) Rebuild();
    if (grid_->Row != shownRow_) SelectRow();
}

LRESULT GridView::CustomDraw(NMLVCUSTOMDRAW& cd) {
    switch (cd.nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT:
            return CDRF_NOTIFYSUBITEMDRAW;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
            // Its text is always empty from LVN_GETDISPINFOW, so the default drawing shows only
            // the icon.
            if (cd.iSubItem == 0) return CDRF_DODEFAULT;  // the row's picture
            // Text cells are drawn here so that each cell can be centred on its own.
            const int item = static_cast<int>(cd.nmcd.dwItemSpec);
            const int r = item + 1;
            // columns_ maps the list's subitem to the table column.
            const int c = columns_[static_cast<size_t>(cd.iSubItem)];
            const std::string_view cell = grid_->Table.Cell(c, r);
            RECT rc{};
            ListView_GetSubItemRect(hwnd_, item, cd.iSubItem, LVIR_BOUNDS, &rc);
            const bool selected = ListView_GetItemState(hwnd_, item, LVIS_SELECTED) != 0;
            const bool focused = GetFocus() == hwnd_;
            COLORREF back = GetSysColor(COLOR_WINDOW), fore = GetSysColor(COLOR_WINDOWTEXT);
            if (selected) {
                // A selection in an unfocused list is drawn in the button face colour.
                back = GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
                fore = GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
            }
            RECT fill{rc.left, rc.top, rc.right - 1, rc.bottom - 1};  // leave the grid lines
            SetBkColor(cd.nmcd.hdc, back);
            // ETO_OPAQUE with no text only fills `fill` with the background colour.
            ExtTextOutW(cd.nmcd.hdc, 0, 0, ETO_OPAQUE, &fill, nullptr, 0, nullptr);
            SetTextColor(cd.nmcd.hdc, fore);
            SetBkMode(cd.nmcd.hdc, TRANSPARENT);
            std::wstring text = Widen(VisibleText(cell));
            RECT tr{fill.left + dpi_(kTextPad), fill.top, fill.right - dpi_(kTextPad), fill.bottom};
            DrawTextW(
                cd.nmcd.hdc, text.c_str(), static_cast<int>(text.size()), &tr,
                (Centred(cell) ? DT_CENTER : DT_LEFT) | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
            // The list must not draw its own text over this.
            return CDRF_SKIPDEFAULT;
        }
        default:
            return CDRF_DODEFAULT;
    }
}

bool GridView::Notify(const NMHDR& hdr, LRESULT& result, bool& dblClick) {
    dblClick = false;
    HWND header = ListView_GetHeader(hwnd_);
    if (hdr.hwndFrom == header) {
        // Width changes made here under syncing_ are ignored. The work is posted to the parent
        // rather than done inside the header's notification.
        if ((hdr.code == HDN_ENDTRACKW || hdr.code == HDN_ITEMCHANGEDW) && !syncing_) {
            // The user resized a column: column 2 takes up the rest again.
            PostMessageW(GetParent(hwnd_), ids::kRestretch, 0, 0);
        }
        return false;
    }
    if (hdr.hwndFrom != hwnd_) return false;
    switch (hdr.code) {
        case LVN_GETDISPINFOW: {
            auto& info = reinterpret_cast<NMLVDISPINFOW&>(const_cast<NMHDR&>(hdr));
            LVITEMW& it = info.item;
            const int r = it.iItem + 1;
            // Subitem 0 and any subitem past columns_ get empty text; lstrcpynW cuts the text to
            // the list's buffer.
            if ((it.mask & LVIF_TEXT) && it.cchTextMax > 0) {
                const size_t sub = static_cast<size_t>(it.iSubItem);
                std::wstring text = sub == 0 || sub >= columns_.size()
                                        ? std::wstring()
                                        : Widen(VisibleText(grid_->Table.Cell(columns_[sub], r)));
                lstrcpynW(it.pszText, text.c_str(), it.cchTextMax);
            }
            if (it.mask & LVIF_IMAGE) {
                const size_t i = static_cast<size_t>(it.iItem);
                // Items without an icon, or outside imageOfRow_, get I_IMAGENONE.
                it.iImage = i < imageOfRow_.size() && imageOfRow_[i] >= 0 ? imageOfRow_[i] : I_IMAGENONE;
            }
            result = 0;
            return true;
        }
        case LVN_ITEMCHANGED: {
            const auto& nm = reinterpret_cast<const NMLISTVIEW&>(hdr);
            // Only an item's change into the selected state made by the user counts; setting
            // shownRow_ keeps Sync from selecting the row again.
            if (!syncing_ && nm.iItem >= 0 && (nm.uNewState & LVIS_SELECTED) && !(nm.uOldState & LVIS_SELECTED)) {
                grid_->Row = nm.iItem + 1;
                shownRow_ = grid_->Row;
            }
            return false;
        }
        case NM_CLICK:
        case NM_RCLICK: {
            // A click beside the rows keeps the current row, as a grid always has one.
            const auto& nm = reinterpret_cast<const NMITEMACTIVATE&>(hdr);
            // iItem is negative for a click on empty space.
            if (nm.iItem < 0) SelectRow();
            return false;
        }
        case NM_DBLCLK:
            // Only reported to the caller; returning false leaves the list's own handling as it
            // is.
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

LRESULT CALLBACK GridView::HeaderProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    if (msg == HDM_LAYOUT) {
        // The header row has its designed height, whatever the font.
        const LRESULT r = DefSubclassProc(hwnd, msg, wp, lp);
        auto* place = reinterpret_cast<HDLAYOUT*>(lp);
        const int height = reinterpret_cast<GridView*>(data)->dpi_(layout::kGridHeaderHeight);
        place->pwpos->cy = height;
        place->prc->top = place->pwpos->y + height;
        return r;
    }
    // The subclass is removed as the header is destroyed, because it holds a pointer to this view.
    if (msg == WM_NCDESTROY) RemoveWindowSubclass(hwnd, HeaderProc, 1);
    return DefSubclassProc(hwnd, msg, wp, lp);
}

}  // namespace keyvane::win
