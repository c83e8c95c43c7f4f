#include "store/csv.h"

#include <algorithm>
#include <deque>

namespace keyvane {

namespace {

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

// Appends `text` with every pair of double quotes turned into one.
void AppendUndoubled(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size());
    size_t pos = 0;
    for (size_t q; (q = text.find('"', pos)) != std::string_view::npos;) {
        out.append(text, pos, q + 1 - pos);  // up to and including the quote
        pos = q + 1;
        if (pos < text.size() && text[pos] == '"') ++pos;  // its double
    }
    out.append(text, pos);
}

// Blanks go from the front of a field while at least two characters are left.
void DropLeadingBlanks(std::string_view& r) {
    while (r.size() >= 2 && r.front() == ' ') r.remove_prefix(1);
}

// In `r` (after the opening quote): the first quote that ends an odd run of quotes and is
// followed by another character, else a quote that is the last character.
size_t FindClosingQuote(std::string_view r) {
    size_t i = 0;
    while ((i = r.find('"', i)) != std::string_view::npos) {
        size_t end = i;
        while (end < r.size() && r[end] == '"') ++end;
        if ((end - i) % 2 == 1 && end < r.size()) return end - 1;
        i = end;
    }
    return !r.empty() && r.back() == '"' ? r.size() - 1 : std::string_view::npos;
}

std::string FinishField(std::string field) {
    if (field.find('\x0B') != std::string::npos) ReplaceAll(field, "\x0B", "\r\n");
    return field;
}

}  // namespace

void AppendField(std::string& out, std::string_view text) {
    if (text.empty()) {
        out += "\"\"";
        return;
    }
    const bool quote = text.find('"') != std::string_view::npos;
    const bool comma = text.find(',') != std::string_view::npos;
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

std::vector<std::string_view> SplitListLines(std::string_view text, std::deque<std::string>& joined) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string_view> lines;
    std::vector<bool> oddQuotes;  // per line, for the rejoining below
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = pos;  // one pass; find_first_of would call memchr once per byte
        bool odd = false;
        for (; end < text.size(); ++end) {
            const char c = text[end];
            if (c == '\r' || c == '\n') break;
            odd ^= c == '"';
        }
        lines.push_back(text.substr(pos, end - pos));
        oddQuotes.push_back(odd);
        if (end == text.size()) break;
        pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    // Rejoin: a line and the next that each hold an odd number of quotes were one cell.
    size_t out = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i + 1 < lines.size() && oddQuotes[i] && oddQuotes[i + 1]) {
            joined.push_back(std::string(lines[i]) + "\r\n" + std::string(lines[i + 1]));
            lines[out++] = joined.back();
            ++i;
        } else {
            lines[out++] = lines[i];
        }
    }
    lines.resize(out);
    return lines;
}

std::vector<std::string> SplitFields(std::string_view r) {
    std::vector<std::string> fields;
    // Exactly as many as the commas allow: a line of a million commas must not double its
    // field list while it grows.
    fields.reserve(static_cast<size_t>(std::count(r.begin(), r.end(), ',')) + 1);
    while (r.find(',') != std::string_view::npos) {
        DropLeadingBlanks(r);
        if (!r.empty() && r.front() == '"') {
            r.remove_prefix(1);
            std::string field;
            const size_t close = FindClosingQuote(r);
            if (close != std::string_view::npos) {
                AppendUndoubled(field, r.substr(0, close));
                r.remove_prefix(close + 1);
            }
            const size_t comma = r.find(',');
            r = comma == std::string_view::npos ? std::string_view() : r.substr(comma + 1);
            fields.push_back(FinishField(std::move(field)));
        } else {
            const size_t comma = r.find(',');
            fields.push_back(FinishField(std::string(r.substr(0, comma))));
            r.remove_prefix(comma + 1);
        }
    }
    if (!r.empty()) {
        DropLeadingBlanks(r);
        std::string field;
        if (r.front() == '"') {
            r.remove_prefix(1);
            if (!r.empty() && r.back() == '"') r.remove_suffix(1);
            AppendUndoubled(field, r);
        } else {
            field.assign(r);
        }
        fields.push_back(FinishField(std::move(field)));
    }
    return fields;
}

}  // namespace keyvane
