#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace keyvane {

// The words of a command line as the program reads its own arguments: characters up to 32
// separate words, double quotes start and end stretches in which blanks belong to the word
// (the quotes are dropped), and an empty word is skipped. The first word is the program.
std::vector<std::string> SplitProgramWords(std::string_view commandLine);

// Parameters split into argv as Windows programs split their command line (backslashes
// before quotes, "" inside quotes), so that one list starts the same on every system.
std::vector<std::string> SplitParametersLikeWindows(std::string_view params);

// The program's title: the executable's file name up to its first full stop, every
// character after the first in lower case.
std::string ProgramTitle(const std::string& exePath, char sep);

// The executable's folder without a trailing separator.
std::string ProgramFolder(const std::string& exePath, char sep);

}  // namespace keyvane
