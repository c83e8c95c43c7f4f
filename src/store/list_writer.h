// The writing side of the list format: cells to fields, a table to the bytes of its file.
#pragma once

#include <string>
#include <string_view>

namespace keyvane {

class ShortcutTable;

// One cell's raw text as a field of a list line: enclosed in double quotes (inner quotes
// doubled) when it is empty or holds a quote, a comma or a line break with text after it.
std::string EncodeField(std::string_view text);
// The same, appended to `out`; quicker for the cells the editor writes.
void AppendField(std::string& out, std::string_view text);

// The bytes of a list file holding every data row: the UTF-8 mark, then one line per row,
// its fields separated by commas and ended by CR LF.
std::string ListBytes(const ShortcutTable& table);

}  // namespace keyvane
