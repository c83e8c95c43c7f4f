// The shortcut grid: a virtual report-style list view over the main window's table.
#pragma once

#include "platform/win32/win.h"
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/views/shell_icons.h"
#include "platform/win32/views/widgets.h"

namespace keyvane {
struct StringGrid;
}

namespace keyvane::win {

class GridView {
public:
    // Owner data: the list holds no rows of its own and asks for the cells it draws, so a
    // change of the table costs the same for ten rows as for ten thousand.
    void Create(HWND parent, int id, HFONT font, Dpi dpi, StringGrid& grid);
    HWND Hwnd() const { return hwnd_; }
    void Place(int x, int y, int w, int h);
    void SetDpi(Dpi dpi, HFONT font);
    // Redraws only when the table changed, and follows the selected row.
    void Mirror();
    // WM_NOTIFY from the list or its header; true when handled, with the result in `result`.
    // `dblClick` is set when the grid was double-clicked, on a row or on the header row.
    bool Notify(const NMHDR& hdr, LRESULT& result, bool& dblClick);

    // The designed look's state, as custom draw uses it: the row under the mouse (-1 for
    // none), the column of the active cell, and each cell's font (the active cell's bold).
    int HotRow() const { return hotRow_; }
    int ActiveColumn() const { return activeColumn_; }
    HFONT CellFont(int item, int subItem) const;
    // The size at which rows' icons are drawn, in pixels.
    int IconSize() const { return icons_.Size(); }

private:
    void Rebuild();
    void BuildColumns();
    void Stretch();
    void SelectRow();
    void SetHotRow(int item);
    void FollowPointer();
    void SetActiveColumn(int subItem);
    void RedrawRow(int item);
    RECT CellRect(int item, int subItem) const;
    LRESULT CustomDraw(NMLVCUSTOMDRAW& cd);
    void DrawCell(HDC dc, int item, int subItem);
    void PaintHeader(HWND header);
    static LRESULT CALLBACK ListProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    static LRESULT CALLBACK HeaderProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

    HWND hwnd_ = nullptr;
    StringGrid* grid_ = nullptr;  // the main window class's grid; not owned
    Dpi dpi_;
    HFONT font_ = nullptr;  // the window's; not owned
    ScopedFont bold_;
    ShellIcons icons_;
    std::vector<int> columns_;  // table column of each list column
    std::uint64_t shownRevision_ = ~std::uint64_t{0};
    int shownRow_ = -1;
    int hotRow_ = -1;
    int activeColumn_ = 0;
    bool tracking_ = false;  // a WM_MOUSELEAVE is asked for
    bool syncing_ = false;
};

}  // namespace keyvane::win
