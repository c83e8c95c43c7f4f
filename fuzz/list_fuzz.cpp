// Feeds arbitrary bytes to the list loader. Whatever loads must be the rows that the list rules
// give (store/list_rules.h, read a character at a time); and, when no cell holds a line break,
// it must save and load back to the same table but for the blanks that begin a field written
// without quotes (see Expected).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "store/decode.h"
#include "store/error.h"
#include "store/list_rules.h"
#include "store/list_writer.h"
#include "store/listfile.h"
#include "store/table.h"

namespace {

bool HasLineBreak(const keyvane::ShortcutTable& t) {
    for (int r = 1; r < t.RowCount(); ++r)
        for (int c = 0; c < t.ColCount(); ++c)
            if (t.Cell(c, r).find_first_of("\r\n") != std::string_view::npos) return true;
    return false;
}

// A field written without quotes loses the blanks it begins with when it is read back: all
// of them before a comma, all but the last character at the end of the line.
std::string Expected(std::string_view cell, bool lastField) {
    if (keyvane::EncodeField(cell).front() == '"') return std::string(cell);
    size_t i = 0;
    while (i < cell.size() && cell[i] == ' ' && (!lastField || cell.size() - i >= 2)) ++i;
    return std::string(cell.substr(i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    keyvane::FixedLocale locale;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    keyvane::ShortcutTable first;
    try {
        keyvane::LoadListBytes(first, bytes, locale);
    } catch (const keyvane::Error&) {
        return 0;  // a clear error is a fine answer to bad bytes
    }
    // The rows are those of the list rules.
    if (size > 0) {
        const auto rows = keyvane::SplitRows(keyvane::DecodeListBytes(bytes, locale));
        if (static_cast<size_t>(first.RowCount()) != rows.size() + 1) {
            std::fprintf(stderr, "row count differs: %d, the rules read %zu\n", first.RowCount() - 1, rows.size());
            std::abort();
        }
        for (size_t r = 0; r < rows.size(); ++r)
            for (int c = 0; c < first.ColCount(); ++c) {
                const std::string want = static_cast<size_t>(c) < rows[r].size() ? rows[r][static_cast<size_t>(c)] : "";
                if (first.Cell(c, static_cast<int>(r) + 1) != want) {
                    const std::string got(first.Cell(c, static_cast<int>(r) + 1));
                    std::fprintf(stderr, "cell %d,%zu differs from the rules: [%s] vs [%s]\n", c, r + 1, got.c_str(),
                                 want.c_str());
                    std::abort();
                }
            }
    }
    // A line break in a cell is saved as LF or 0x0B, which need not read back as the same
    // break; everything else must survive a save.
    if (HasLineBreak(first)) return 0;
    keyvane::ShortcutTable second;
    keyvane::LoadListBytes(second, keyvane::ListBytes(first), locale);
    if (second.RowCount() != first.RowCount() || second.ColCount() != first.ColCount()) {
        std::fprintf(stderr, "shape differs: %dx%d vs %dx%d\n", first.RowCount(), first.ColCount(), second.RowCount(),
                     second.ColCount());
        std::abort();
    }
    for (int r = 1; r < first.RowCount(); ++r)
        for (int c = 0; c < first.ColCount(); ++c)
            if (second.Cell(c, r) != Expected(first.Cell(c, r), c == first.ColCount() - 1)) {
                const std::string a(first.Cell(c, r)), b(second.Cell(c, r));
                std::fprintf(stderr, "cell %d,%d differs: [%s] vs [%s]\n", c, r, a.c_str(), b.c_str());
                std::abort();
            }
    return 0;
}
