/*
 * Turns table cells into list fields and a whole table into the bytes of a list file. ListBytes
 * walks the rows and passes each cell to AppendField. AppendField writes cells without a CR itself
 * and hands the rest to EncodeField. There, a CR LF inside a cell becomes either a lone LF or
 * 0x0B, which RestoreLineBreaks turns back into CR LF on reading.
 */
#include "store/list_writer.h"

#include "store/table.h"

namespace keyvane {

namespace {

// Each search resumes after the previous match, so inserted text is never rescanned: turning "
// into "" does not loop. When `from` never occurs, `s` is left as it is.
void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
    if (s.find(from) == std::string::npos) return;
    std::string out;
    out.reserve(s.size());
    size_t pos = 0;
    for (size_t hit; (hit = s.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
        out.append(s, pos, hit - pos);
        out += to;
    }
    out.append(s, pos, std::string::npos);
    s = std::move(out);
}

}  // namespace

void AppendField(std::string& out, std::string_view text) {
    if (text.empty()) {
        out += "\"\"";
        return;
    }
    const bool quote = text.find('"') != std::string_view::npos;
    const bool comma = text.find(',') != std::string_view::npos;
    // For example, a"b is written as "a""b", and a,b as "a,b".
    if (text.find('\r') == std::string_view::npos) {  // every cell the editor writes
        if (!quote && !comma) {
            out += text;
            return;
        }
        out += '"';
        for (const char c : text) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
        return;
    }
    out += EncodeField(text);
}

// Trace for x CR LF y: there is no quote, so it is not enclosed. The CR is at index 1 and 1 + 2 <
// 4, so CR LF becomes 0x0B and the result is "x\x0By". A CR LF only at the end is left raw.
std::string EncodeField(std::string_view text) {
    std::string t(text);
    ReplaceAll(t, "\"", "\"\"");
    bool enclosed = false;
    if (t.find('"') != std::string::npos && t.find(',') == std::string::npos) {
        t = '"' + t + '"';
        enclosed = true;
    }
    if (t.empty()) t = "\"\"";
    const size_t cr = t.find('\r');
    const bool breakWithText = cr != std::string::npos && cr + 2 < t.size();
    if (t.find(',') != std::string::npos || breakWithText) {
        if (enclosed) {
            ReplaceAll(t, "\r\n", "\n");
        } else {
            ReplaceAll(t, "\r\n", "\x0B");
            t = '"' + t + '"';
        }
    }
    return t;
}

std::string ListBytes(const ShortcutTable& table) {
    std::string out = "\xEF\xBB\xBF";
    out.reserve(static_cast<size_t>(table.RowCount()) * 160);
    // Starting at 1, row 0 is never written. The reserve assumes about 160 bytes per row.
    for (int r = 1; r < table.RowCount(); ++r) {
        for (int c = 0; c < table.ColCount(); ++c) {
            if (c > 0) out += ',';
            AppendField(out, table.Cell(c, r));
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace keyvane
