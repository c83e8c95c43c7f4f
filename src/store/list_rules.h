// How a list file's text becomes rows of cells, stated once and plainly, a character at a
// time. The indexed reader (list_reader.h) gives the same rows faster; it calls SplitFields
// for the few lines where its shortcut would part ways with these rules, and the tests and
// the fuzzer hold it to SplitRows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace keyvane {

// The rows of a decoded text, each a list of fields:
// - a line ends at CR LF, at a CR alone or at an LF alone; a break at the very end adds no
//   empty line, and a NUL character ends the text;
// - a line and the next that each hold an odd number of double quotes are one cell's text
//   that was split across lines: they make one row, joined by CR LF (a joined line is not
//   joined again);
// - each row is split into fields by SplitFields.
std::vector<std::vector<std::string>> SplitRows(std::string_view text);

// The fields of one line, from the left, while a comma is left in the rest R of the line:
// 1. blanks go from the front of R, as long as at least two characters remain;
// 2. a field that begins with a double quote runs to its closing quote (see the .cpp) with
//    every pair of quotes inside turned into one; whatever follows the closing quote up to
//    the next comma is dropped. Without a closing quote the field is empty;
// 3. any other field is the text up to the next comma.
// The text after the last comma, if any, is the last field: blanks go as in 1, and when it
// begins with a quote, that quote goes, and so does a quote that ends it; quote pairs are
// undone. A comma at the very end supplies no field. In every field, 0x0B stands for a line
// break that was saved, and becomes CR LF.
std::vector<std::string> SplitFields(std::string_view line);

// A field with every 0x0B (the writer's stand-in for a line break inside a cell) made CR LF.
std::string RestoreLineBreaks(std::string_view field);

}  // namespace keyvane
