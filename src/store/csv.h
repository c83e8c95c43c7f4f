#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/table.h"

namespace keyvane {

// One cell's raw text as a field of a list line.
std::string EncodeField(std::string_view text);
void AppendField(std::string& out, std::string_view text);

// The rows of a list's decoded text, which begins at byte `start` of `text` (the bytes before
// it, a byte-order mark, are kept but read as nothing). Lines end at CR LF, CR or LF, and a
// NUL ends the text; a line and the next that each hold an odd number of quotes are one
// cell's text split across lines, and are rejoined by CR LF. Each line is one row, split into
// fields as SplitFields does. The cells are found and unquoted inside `text` itself, which
// the rows keep. Raises Error when the text is too large to index.
LoadedRows ReadRows(std::string text, size_t start);

// Splits one line into its fields. A trailing comma supplies no field.
std::vector<std::string> SplitFields(std::string_view line);

}  // namespace keyvane
