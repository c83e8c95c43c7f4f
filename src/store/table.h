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

// The shortcut table: text cells in rows (row 0 is the header) and one icon cell per row
// that refers to a picture of the icon list without owning it.
class ShortcutTable {
public:
    ShortcutTable();

    int RowCount() const { return static_cast<int>(rows_.size()); }
    int ColCount() const { return cols_; }
    // Cells outside the table read as the empty text.
    const std::string& Cell(int c, int r) const;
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
    void ReplaceData(std::vector<std::vector<std::string>> rows);

    const Picture* PictureAt(int r) const;
    void SetPicture(int r, const Picture* picture);

    // Grows on every change, so that a view can tell when to redraw.
    std::uint64_t Revision() const { return revision_; }

private:
    struct Row {
        std::vector<std::string> cells;
        const Picture* picture = nullptr;  // not owned: the icon list owns its pictures
    };
    Row& RowAt(int r);
    std::vector<Row> rows_;
    int cols_ = col::Count;
    std::uint64_t revision_ = 0;
};

}  // namespace keyvane
