#include "store/table.h"

#include "store/error.h"
#include "store/text.h"

namespace keyvane {

namespace {
const std::string kEmpty;
}

ShortcutTable::ShortcutTable() { SetRowCount(2); }

const std::string& ShortcutTable::Cell(int c, int r) const {
    if (r < 0 || r >= RowCount() || c < 0) return kEmpty;
    const auto& cells = rows_[static_cast<size_t>(r)].cells;
    return static_cast<size_t>(c) < cells.size() ? cells[static_cast<size_t>(c)] : kEmpty;
}

std::string ShortcutTable::Visible(int c, int r) const { return VisibleText(Cell(c, r)); }

ShortcutTable::Row& ShortcutTable::RowAt(int r) {
    if (r < 0 || r >= RowCount()) throw Error("Grid index out of range");
    return rows_[static_cast<size_t>(r)];
}

void ShortcutTable::Write(int c, int r, std::string text) {
    if (c < 0 || c >= cols_) throw Error("Grid index out of range");
    auto& cells = RowAt(r).cells;
    if (static_cast<size_t>(c) >= cells.size()) cells.resize(static_cast<size_t>(c) + 1);
    cells[static_cast<size_t>(c)] = std::move(text);
    ++revision_;
}

void ShortcutTable::ClearAll() {
    for (auto& row : rows_) row.cells.clear();
    ++revision_;
}

void ShortcutTable::AppendRow() {
    rows_.emplace_back();
    ++revision_;
}

void ShortcutTable::RemoveRow(int r) {
    RowAt(r);
    rows_.erase(rows_.begin() + r);
    ++revision_;
}

void ShortcutTable::SetRowCount(int n) {
    rows_.resize(static_cast<size_t>(n < 1 ? 1 : n));
    ++revision_;
}

void ShortcutTable::WidenTo(int cols) {
    if (cols > cols_) cols_ = cols;
    ++revision_;
}

void ShortcutTable::ReplaceData(std::vector<std::vector<std::string>> rows) {
    rows_.resize(1);
    rows_.reserve(rows.size() + 1);
    for (auto& cells : rows) {
        if (static_cast<int>(cells.size()) > cols_) cols_ = static_cast<int>(cells.size());
        rows_.push_back(Row{std::move(cells), nullptr});
    }
    ++revision_;
}

const Picture* ShortcutTable::PictureAt(int r) const {
    return r >= 0 && r < RowCount() ? rows_[static_cast<size_t>(r)].picture : nullptr;
}

void ShortcutTable::SetPicture(int r, const Picture* picture) {
    RowAt(r).picture = picture;
    ++revision_;
}

}  // namespace keyvane
