// The list rules read a byte at a time, as plainly as they can be written: the loader, which
// reads most lines from bit masks and the rest by the rules, must give the same rows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace keyvane::fuzz {

// Blanks go from the front of a field while at least two characters are left.
inline void DropLeadingBlanks(std::string_view& r) {
    while (r.size() >= 2 && r.front() == ' ') r.remove_prefix(1);
}

// Appends `text` with every pair of double quotes turned into one.
inline void AppendUndoubled(std::string& out, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') ++i;
    }
}

// In `r` (after the opening quote): the first quote that ends an odd run of quotes and is
// followed by another character, else a quote that is the last character.
inline size_t FindClosingQuote(std::string_view r) {
    for (size_t i = 0; i < r.size();) {
        if (r[i] != '"') {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < r.size() && r[end] == '"') ++end;
        if ((end - i) % 2 == 1 && end < r.size()) return end - 1;
        i = end;
    }
    return !r.empty() && r.back() == '"' ? r.size() - 1 : std::string_view::npos;
}

inline std::string FinishField(std::string field) {
    std::string out;
    for (const char c : field) {
        if (c == '\x0B') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

inline std::vector<std::string> PlainFields(std::string_view r) {
    std::vector<std::string> fields;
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

// Lines end at CR LF, CR or LF, and a NUL ends the text; a line and the next that each hold an
// odd number of quotes are one row, joined by CR LF.
inline std::vector<std::vector<std::string>> PlainRows(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> lines;
    std::vector<bool> oddQuotes;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = pos;
        bool odd = false;
        for (; end < text.size() && text[end] != '\r' && text[end] != '\n'; ++end) odd ^= text[end] == '"';
        lines.emplace_back(text.substr(pos, end - pos));
        oddQuotes.push_back(odd);
        if (end == text.size()) break;
        pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i + 1 < lines.size() && oddQuotes[i] && oddQuotes[i + 1]) {
            rows.push_back(PlainFields(lines[i] + "\r\n" + lines[i + 1]));
            ++i;
        } else {
            rows.push_back(PlainFields(lines[i]));
        }
    }
    return rows;
}

}  // namespace keyvane::fuzz
