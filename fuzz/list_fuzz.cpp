// Feeds arbitrary bytes to the list loader. Whatever loads must be the rows that the list rules,
// read plainly, give; and it must save and load back to the same table (up to the two losses
// the list format has by design, see Expected below).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "memory_files.h"
#include "plain_reader.h"
#include "store/decode.h"
#include "store/error.h"
#include "store/csv.h"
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
    keyvane::fuzz::MemoryFiles files;
    keyvane::FixedLocale locale;
    files.files["in.list"].assign(reinterpret_cast<const char*>(data), size);
    keyvane::ShortcutTable first;
    try {
        keyvane::LoadList(first, "in.list", files, locale);
    } catch (const keyvane::Error&) {
        return 0;  // a clear error is a fine answer to bad bytes
    }
    // The rows are those of the list rules read plainly.
    if (size > 0) {
        const auto rows = keyvane::fuzz::PlainRows(keyvane::DecodeListBytes(files.files["in.list"], locale));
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
    // Cells with line breaks do not survive a save by design; everything else must.
    if (HasLineBreak(first)) return 0;
    keyvane::SaveList(first, "out.list", files);
    keyvane::ShortcutTable second;
    keyvane::LoadList(second, "out.list", files, locale);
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
