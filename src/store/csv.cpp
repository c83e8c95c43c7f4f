#include "store/csv.h"

#include <algorithm>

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

void UndoubleQuotes(std::string& s) { ReplaceAll(s, "\"\"", "\""); }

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
    ReplaceAll(field, "\x0B", "\r\n");
    return field;
}

}  // namespace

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

std::vector<std::string> SplitListLines(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(pos));
            break;
        }
        lines.emplace_back(text.substr(pos, end - pos));
        pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    // Rejoin: a line and the next that each hold an odd number of quotes were one cell.
    const auto odd = [](const std::string& s) { return std::count(s.begin(), s.end(), '"') % 2 == 1; };
    std::vector<std::string> joined;
    joined.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i + 1 < lines.size() && odd(lines[i]) && odd(lines[i + 1])) {
            joined.push_back(std::move(lines[i]) + "\r\n" + lines[i + 1]);
            ++i;
        } else {
            joined.push_back(std::move(lines[i]));
        }
    }
    return joined;
}

std::vector<std::string> SplitFields(std::string_view r) {
    std::vector<std::string> fields;
    while (r.find(',') != std::string_view::npos) {
        DropLeadingBlanks(r);
        if (!r.empty() && r.front() == '"') {
            r.remove_prefix(1);
            std::string field;
            const size_t close = FindClosingQuote(r);
            if (close != std::string_view::npos) {
                field.assign(r.substr(0, close));
                UndoubleQuotes(field);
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
            field.assign(r);
            UndoubleQuotes(field);
        } else {
            field.assign(r);
        }
        fields.push_back(FinishField(std::move(field)));
    }
    return fields;
}

}  // namespace keyvane
