#include "store/list_rules.h"

namespace keyvane {

namespace {

// Blanks go from the front of a field while at least two characters of the line are left,
// so that a line of a single blank still reads as that blank.
void DropLeadingBlanks(std::string_view& rest) {
    while (rest.size() >= 2 && rest.front() == ' ') rest.remove_prefix(1);
}

// Appends `text` with every pair of double quotes turned into one.
void AppendUndoubled(std::string& out, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') ++i;
    }
}

// In the rest of a line after a field's opening quote: the closing quote. That is the first
// quote that ends a run of an odd number of quotes and has another character after it (an
// even run is quotes doubled inside the text); failing that, a quote that is the last
// character. npos when there is neither.
size_t FindClosingQuote(std::string_view rest) {
    for (size_t i = 0; i < rest.size();) {
        if (rest[i] != '"') {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < rest.size() && rest[end] == '"') ++end;
        if ((end - i) % 2 == 1 && end < rest.size()) return end - 1;
        i = end;
    }
    return !rest.empty() && rest.back() == '"' ? rest.size() - 1 : std::string_view::npos;
}

// Splits a text into its lines, keeping for each whether it holds an odd number of quotes.
struct Line {
    std::string_view text;
    bool oddQuotes;
};
std::vector<Line> SplitLines(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = pos;
        bool odd = false;
        for (; end < text.size() && text[end] != '\r' && text[end] != '\n'; ++end) odd ^= text[end] == '"';
        lines.push_back({text.substr(pos, end - pos), odd});
        if (end == text.size()) break;
        const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        pos = end + (crLf ? 2 : 1);
    }
    return lines;
}

}  // namespace

std::string RestoreLineBreaks(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (const char c : field) {
        if (c == '\x0B') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> SplitFields(std::string_view line) {
    std::vector<std::string> fields;
    std::string_view rest = line;
    while (rest.find(',') != std::string_view::npos) {
        DropLeadingBlanks(rest);
        if (rest.front() == '"') {
            rest.remove_prefix(1);
            std::string field;  // stays empty when the quote is never closed
            const size_t close = FindClosingQuote(rest);
            if (close != std::string_view::npos) {
                AppendUndoubled(field, rest.substr(0, close));
                rest.remove_prefix(close + 1);
            }
            const size_t comma = rest.find(',');
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            fields.push_back(RestoreLineBreaks(field));
        } else {
            const size_t comma = rest.find(',');
            fields.push_back(RestoreLineBreaks(rest.substr(0, comma)));
            rest.remove_prefix(comma + 1);
        }
    }
    if (rest.empty()) return fields;  // nothing after the last comma: no field
    DropLeadingBlanks(rest);
    std::string field;
    if (rest.front() == '"') {
        rest.remove_prefix(1);
        if (!rest.empty() && rest.back() == '"') rest.remove_suffix(1);
        AppendUndoubled(field, rest);
    } else {
        field.assign(rest);
    }
    fields.push_back(RestoreLineBreaks(field));
    return fields;
}

std::vector<std::vector<std::string>> SplitRows(std::string_view text) {
    const std::vector<Line> lines = SplitLines(text);
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i + 1 < lines.size() && lines[i].oddQuotes && lines[i + 1].oddQuotes) {
            rows.push_back(SplitFields(std::string(lines[i].text) + "\r\n" + std::string(lines[i + 1].text)));
            ++i;
        } else {
            rows.push_back(SplitFields(lines[i].text));
        }
    }
    return rows;
}

}  // namespace keyvane
