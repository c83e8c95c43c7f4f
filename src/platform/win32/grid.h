// The shortcut grid: a report-style list view that mirrors the main window's table.
#pragma once

#include "platform/win32/win.h"
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/widgets.h"

namespace keyvane {
struct Grid;
}

namespace keyvane::win {

class GridView {
public:
    // Owner data: the list asks for cell texts and pictures when it draws them.
    void Create(HWND parent, int id, HFONT font, Dpi dpi, Grid& grid);
    HWND Hwnd() const { return hwnd_; }
    void Place(int x, int y, int w, int h);
    void SetDpi(Dpi dpi, HFONT font);
    // Redraws only when the table changed, and follows the selected row.
    void Sync();
    // WM_NOTIFY from the list or its header; true when handled, with the result in `result`.
    // `dblClick` is set when the grid was double-clicked.
    bool Notify(const NMHDR& hdr, LRESULT& result, bool& dblClick);

private:
    void Rebuild();
    void BuildColumns();
    void Stretch();
    void SelectRow();
    LRESULT CustomDraw(NMLVCUSTOMDRAW& cd);
    static LRESULT CALLBACK HeaderProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

    HWND hwnd_ = nullptr;
    Grid* grid_ = nullptr;  // the main window class's grid; not owned
    Dpi dpi_;
    HIMAGELIST images_ = nullptr;  // owned by the list view (no LVS_SHAREIMAGELISTS)
    std::vector<int> columns_;     // table column of each list column
    std::vector<int> imageOfRow_;  // image index of each list row, or -1
    std::uint64_t shownRevision_ = ~std::uint64_t{0};
    int shownRow_ = -1;
    bool syncing_ = false;
};

}  // namespace keyvane::win
