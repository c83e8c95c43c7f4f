// List files in the format the program writes, for tests that need one as input or expect
// one on disk. Written out here rather than through the program's own writer, so that a
// fault in the writer cannot hide itself.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "store/text.h"

namespace keyvane::test {

inline const std::string kS(kCenterSuffix);
inline const std::string kBom = "\xEF\xBB\xBF";

// One row; the setters read as the columns they fill:
//   ListRow("Editor", "/usr/bin/gedit").Flags("1010").Key("N")
struct ListRow {
    ListRow(std::string name, std::string file) : name(std::move(name)), file(std::move(file)) {}
    ListRow& Flags(std::string f) { return flags = std::move(f), *this; }
    ListRow& Key(std::string k) { return key = std::move(k), *this; }
    ListRow& Params(std::string p) { return params = std::move(p), *this; }
    ListRow& Startup(std::string s) { return startup = std::move(s), *this; }
    ListRow& Shortcut(std::string s) { return shortcut = std::move(s), *this; }

    std::string name;
    std::string file;
    std::string flags = "0000";  // Shift, Alt, Ctrl, Win: one cell each, written as given
    std::string key = "N";
    std::string params;
    std::string startup = "Normal";
    std::string shortcut;  // the shortcut column; made from flags and key when empty
};

// A cell as a field: as it is, or in double quotes (inner quotes doubled) when it holds a
// quote or a comma; the empty cell is "".
inline std::string Field(std::string_view cell) {
    if (cell.empty()) return "\"\"";
    if (cell.find_first_of("\",") == std::string_view::npos) return std::string(cell);
    std::string out = "\"";
    for (const char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

inline std::string Line(const ListRow& row) {
    std::string shortcut = row.shortcut;
    if (shortcut.empty()) {
        const char* names[] = {"Shift-", "Alt-", "Ctrl-", "Win-"};
        for (size_t i = 0; i < 4 && i < row.flags.size(); ++i) {
            if (row.flags[i] == '1') shortcut += names[i];
        }
        shortcut += row.key;
    }
    std::string line = "\"\"," + Field(shortcut + kS) + "," + Field(row.name + kS) + "," + Field(row.file) + "," +
                       Field(row.params) + "," + Field(row.startup + kS);
    for (const char flag : row.flags) line += "," + Field(std::string(1, flag));
    return line + "," + Field(row.key) + "\r\n";
}

// The shorthand most tests use: a Normal row without parameters.
inline std::string Line(const std::string& name, const std::string& file, const std::string& flags,
                        const std::string& key, const std::string& shortcut) {
    return Line(ListRow(name, file).Flags(flags).Key(key).Shortcut(shortcut));
}

// The line of the empty row: eleven empty cells.
inline std::string EmptyRowLine() {
    std::string line = Field("");
    for (int c = 1; c < 11; ++c) line += "," + Field("");
    return line + "\r\n";
}

// A whole list file: the UTF-8 mark, then one line per row.
inline std::string ListFile(std::initializer_list<ListRow> rows) {
    std::string out = kBom;
    for (const ListRow& row : rows) out += Line(row);
    return out;
}

}  // namespace keyvane::test
