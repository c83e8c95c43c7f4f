#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace keyvane {

// One cell's raw text as a field of a list line.
std::string EncodeField(std::string_view text);

// Splits decoded text into lines (CR LF, CR or LF; a NUL ends the text) and rejoins cells
// whose quoted text was split across lines.
std::vector<std::string> SplitListLines(std::string_view text);

// Splits one line into its fields. A trailing comma supplies no field.
std::vector<std::string> SplitFields(std::string_view line);

}  // namespace keyvane
