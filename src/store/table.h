#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace keyvane {

class Picture;

// Column numbers of the shortcut table.
namespace col {
constexpr int Icon = 0, Shortcut = 1, Name = 2, FileName = 3, Params = 4, Startup = 5;
constexpr int Shift = 6, Alt = 7, Ctrl = 8, Win = 9, Key = 10;
constexpr int Count = 11;
}  // namespace col

// Where a cell's text lies in a text: `size` bytes from byte `at`.
struct TextSpan {
    std::uint32_t at = 0, size = 0;
};

// The rows of one list file: its text, and every cell as a span of that text. The list codec
// builds it and the table takes it whole, so a load makes no string per cell.
struct LoadedRows {
    std::string text;
    std::vector<TextSpan> cells;          // row after row
    std::vector<std::uint32_t> rowSizes;  // how many of the cells each row has
    // The table is at least this wide: a row's empty cells after its last non-empty one need
    // not be among its cells, as cells past a row's own read as empty.
    std::uint32_t columns = 0;
};

// The shortcut table: text cells in rows (row 0 is the header) and one icon cell per row
// that refers to a picture of the icon list without owning it.
class ShortcutTable {
public:
    ShortcutTable();

    int RowCount() const { return static_cast<int>(rows_.size()); }
    int ColCount() const { return cols_; }
    // Cells outside the table read as the empty text. The view is good until the table
    // next changes.
    std::string_view Cell(int c, int r) const;
    std::string Visible(int c, int r) const;
    void Write(int c, int r, std::string text);

    void ClearAll();
    void AppendRow();
    void RemoveRow(int r);
    // Grows or shrinks to n rows; new rows are empty.
    void SetRowCount(int n);
    // Only ever widens: extra columns come from list lines with more fields.
    void WidenTo(int cols);
    // Replaces every data row at once (a load); the header row stays, icon cells are emptied.
    void ReplaceData(LoadedRows rows);

    const Picture* PictureAt(int r) const;
    void SetPicture(int r, const Picture* picture);

    // Grows on every change, so that a view can tell when to redraw.
    std::uint64_t Revision() const { return revision_; }

private:
    // A cell is a span of the loaded text, or, once written, a string of its own: then its
    // span's size is kWritten and `at` is its index in written_.
    static constexpr std::uint32_t kWritten = 0xFFFFFFFF;
    // A row's cells are cells_[first, first + count); cells past them read as empty.
    struct Row {
        std::uint32_t first = 0, count = 0;
        const Picture* picture = nullptr;  // not owned: the icon list owns its pictures
    };
    Row& RowAt(int r);
    TextSpan& CellAt(Row& row, int c);
    void Release(const Row& row);
    void Compact();

    std::vector<Row> rows_;
    std::string text_;                  // the last load's text; loaded cells are spans of it
    std::vector<TextSpan> cells_;       // every row's cells; rows that grew leave gaps behind
    std::size_t unused_ = 0;            // cells in those gaps
    std::vector<std::string> written_;  // the texts of written cells
    std::vector<std::uint32_t> free_;   // entries of written_ that no cell uses
    int cols_ = col::Count;
    std::uint64_t revision_ = 0;
};

}  // namespace keyvane
