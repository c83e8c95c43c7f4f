/*
 * Stores the shortcut table's cells compactly: each row is a slice of one shared cells_ array, a
 * loaded cell is a span of the last load's text, and a written cell points to its own string in
 * written_. A write grows a row in place when its slice ends cells_, or else moves the row to the
 * end, leaving a gap that unused_ counts and Compact closes once gaps are many. Rows that go
 * return their written strings' slots to free_ for reuse. Every change bumps revision_.
 */
#include "store/table.h"

#include <algorithm>

#include "store/error.h"
#include "store/text.h"

namespace keyvane {

// The header row and one empty data row; SetRowCount never keeps fewer than one row.
ShortcutTable::ShortcutTable() { SetRowCount(2); }

std::string_view ShortcutTable::Cell(int c, int r) const {
    if (r < 0 || r >= RowCount() || c < 0) return {};
    const Row& row = rows_[static_cast<size_t>(r)];
    // Cells past a row's own count read as empty, so short rows need no padding.
    if (static_cast<std::uint32_t>(c) >= row.count) return {};
    const TextSpan span = cells_[row.first + static_cast<std::uint32_t>(c)];
    // For a written cell, `at` is an index in written_, not an offset in text_.
    if (span.size == kWritten) return written_[span.at];
    return std::string_view(text_.data() + span.at, span.size);
}

std::string ShortcutTable::Visible(int c, int r) const { return VisibleText(Cell(c, r)); }

ShortcutTable::Row& ShortcutTable::RowAt(int r) {
    if (r < 0 || r >= RowCount()) throw Error("Grid index out of range");
    return rows_[static_cast<size_t>(r)];
}

TextSpan& ShortcutTable::CellAt(Row& row, int c) {
    const auto i = static_cast<std::uint32_t>(c);
    if (i < row.count) return cells_[row.first + i];
    // The row grows. Only the last row in cells_ can grow where it is; another moves to the
    // end, with room for every column the editor writes.
    if (row.count != 0 && row.first + row.count == cells_.size()) {
        // Example: a last row with first 20 and count 3, written at column 5, resizes cells_ to 26
        // and gets count 6.
        cells_.resize(row.first + i + 1);
    } else {
        // Compact also rewrites `row`, which is a reference into rows_, so row.first is right
        // below.
        if (unused_ > 4096 && unused_ > cells_.size() / 2) Compact();
        // A moved row gets at least col::Count cells, so that later writes of the editor's columns
        // find their cell without another move.
        const std::uint32_t size = std::max<std::uint32_t>(i + 1, col::Count);
        const auto first = static_cast<std::uint32_t>(cells_.size());
        cells_.resize(cells_.size() + size);
        std::copy_n(cells_.begin() + row.first, row.count, cells_.begin() + first);
        // The old slice stays behind as a gap.
        unused_ += row.count;
        row.first = first;
        row.count = size;
        return cells_[first + i];
    }
    row.count = i + 1;
    return cells_[row.first + i];
}

void ShortcutTable::Write(int c, int r, std::string text) {
    if (c < 0 || c >= cols_) throw Error("Grid index out of range");
    TextSpan& span = CellAt(RowAt(r), c);
    // A written cell reuses its string; otherwise a freed slot of written_ is taken before
    // written_ grows.
    if (span.size == kWritten) {
        written_[span.at] = std::move(text);
    } else if (!free_.empty()) {
        span = {free_.back(), kWritten};
        free_.pop_back();
        written_[span.at] = std::move(text);
    } else {
        span = {static_cast<std::uint32_t>(written_.size()), kWritten};
        written_.push_back(std::move(text));
    }
    ++revision_;
}

// A row that goes gives back its cells, and the texts of those that were written.
void ShortcutTable::Release(const Row& row) {
    for (std::uint32_t i = row.first; i < row.first + row.count; ++i) {
        if (cells_[i].size != kWritten) continue;
        // Emptying the string gives back its memory while its slot waits in free_.
        written_[cells_[i].at] = std::string();
        free_.push_back(cells_[i].at);
    }
    unused_ += row.count;
}

// Closes the gaps that moved and removed rows left in cells_.
void ShortcutTable::Compact() {
    std::vector<TextSpan> cells;
    cells.reserve(cells_.size() - unused_);
    for (Row& row : rows_) {
        const auto first = static_cast<std::uint32_t>(cells.size());
        cells.insert(cells.end(), cells_.begin() + row.first, cells_.begin() + row.first + row.count);
        row.first = first;
    }
    cells_ = std::move(cells);
    unused_ = 0;
}

void ShortcutTable::ClearAll() {
    for (Row& row : rows_) row.first = row.count = 0;
    text_ = std::string();
    cells_.clear();
    written_.clear();
    free_.clear();
    unused_ = 0;
    ++revision_;
}

void ShortcutTable::AppendRow() {
    rows_.emplace_back();
    ++revision_;
}

void ShortcutTable::RemoveRow(int r) {
    Release(RowAt(r));
    rows_.erase(rows_.begin() + r);
    ++revision_;
}

void ShortcutTable::SetRowCount(int n) {
    // n below 1 counts as 1, so the header row always stays; rows cut off release their cells
    // first.
    const size_t rows = static_cast<size_t>(n < 1 ? 1 : n);
    for (size_t r = rows; r < rows_.size(); ++r) Release(rows_[r]);
    rows_.resize(rows);
    ++revision_;
}

void ShortcutTable::WidenTo(int cols) {
    if (cols > cols_) cols_ = cols;
    ++revision_;
}

void ShortcutTable::ReplaceData(LoadedRows rows) {
    // The header row stays: its texts become written ones, as they may lie in the old text.
    std::vector<std::string> header;
    for (int c = 0; c < static_cast<int>(rows_[0].count); ++c) header.emplace_back(Cell(c, 0));
    const Picture* headerPicture = rows_[0].picture;

    // Precondition: every span lies within rows.text and rowSizes add up to the number of cells,
    // as Cell reads them unchecked.
    text_ = std::move(rows.text);
    cells_ = std::move(rows.cells);
    written_.clear();
    free_.clear();
    unused_ = 0;
    rows_.clear();
    rows_.reserve(rows.rowSizes.size() + 1);
    // The header starts with no cells, so the first CellAt below appends a slice of col::Count
    // cells after the data rows.
    rows_.push_back(Row{0, 0, headerPicture});
    std::uint32_t first = 0;
    for (const std::uint32_t size : rows.rowSizes) {
        rows_.push_back(Row{first, size, nullptr});
        first += size;
        // cols_ only ever widens here, to the longest row or the codec's column count.
        if (static_cast<int>(size) > cols_) cols_ = static_cast<int>(size);
    }
    if (static_cast<int>(rows.columns) > cols_) cols_ = static_cast<int>(rows.columns);
    for (size_t c = 0; c < header.size(); ++c) {
        CellAt(rows_[0], static_cast<int>(c)) = {static_cast<std::uint32_t>(written_.size()), kWritten};
        written_.push_back(std::move(header[c]));
    }
    ++revision_;
}

const Picture* ShortcutTable::PictureAt(int r) const {
    // Out of range gives null, whereas SetPicture raises through RowAt.
    return r >= 0 && r < RowCount() ? rows_[static_cast<size_t>(r)].picture : nullptr;
}

void ShortcutTable::SetPicture(int r, const Picture* picture) {
    RowAt(r).picture = picture;
    ++revision_;
}

}  // namespace keyvane
