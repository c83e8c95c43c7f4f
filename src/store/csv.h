#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace keyvane {

// One cell's raw text as a field of a list line.
std::string EncodeField(std::string_view text);
void AppendField(std::string& out, std::string_view text);

// Splits decoded text into lines (CR LF, CR or LF; a NUL ends the text) and rejoins cells
// whose quoted text was split across lines. The lines point into `text`, or into `joined`
// for rejoined ones.
std::vector<std::string_view> SplitListLines(std::string_view text, std::deque<std::string>& joined);

// Splits one line into its fields. A trailing comma supplies no field.
std::vector<std::string> SplitFields(std::string_view line);

}  // namespace keyvane
