/*
 * Splits command lines into words and derives the program's title and folder from the executable
 * path. These are string functions over UTF-8 bytes that keep no state between calls.
 */
#include "startup/cmdline.h"

namespace keyvane {

std::vector<std::string> SplitProgramWords(std::string_view s) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && static_cast<unsigned char>(s[i]) <= 32) ++i;
        if (i >= s.size()) break;
        std::string word;
        bool quoted = false;
        // A quote toggles quoting and is not kept, so "C:\My Apps\k.exe" -x yields C:\My
        // Apps\k.exe and -x. A word made only of "" comes out empty and is skipped.
        for (; i < s.size() && (quoted || static_cast<unsigned char>(s[i]) > 32); ++i) {
            if (s[i] == '"') {
                quoted = !quoted;
            } else {
                word += s[i];
            }
        }
        if (!word.empty()) words.push_back(std::move(word));
    }
    return words;
}

std::vector<std::string> SplitParametersLikeWindows(std::string_view s) {
    std::vector<std::string> args;
    size_t i = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (true) {
        while (i < s.size() && blank(s[i])) ++i;
        if (i >= s.size()) break;
        std::string arg;
        bool quoted = false;
        while (i < s.size() && (quoted || !blank(s[i]))) {
            if (s[i] == '\\') {
                size_t n = 0;
                while (i < s.size() && s[i] == '\\') ++n, ++i;
                if (i < s.size() && s[i] == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (s[i] == '"') {
                if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
                    arg += '"';  // "" inside quotes is a literal quote
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += s[i++];
            }
        }
        // Unlike SplitProgramWords, an empty argument is kept: "" alone gives one empty string.
        args.push_back(std::move(arg));
    }
    return args;
}

std::string ProgramTitle(const std::string& exePath, char sep) {
    const size_t slash = exePath.find_last_of(std::string("/") + sep);
    std::string name = slash == std::string::npos ? exePath : exePath.substr(slash + 1);
    // C:\Tools\KEYVANE.Portable.exe gives KEYVANE here and Keyvane below. A name that starts with
    // a full stop becomes empty.
    name = name.substr(0, name.find('.'));
    if (name.empty()) return name;
    // The first character may take several bytes in UTF-8.
    size_t first = 1;
    while (first < name.size() && (static_cast<unsigned char>(name[first]) & 0xC0) == 0x80) ++first;
    for (size_t i = first; i < name.size(); ++i) {
        if (name[i] >= 'A' && name[i] <= 'Z') name[i] = static_cast<char>(name[i] + 32);
    }
    return name;
}

std::string ProgramFolder(const std::string& exePath, char sep) {
    // Only `sep` counts here, not '/'. A path with no separator has an empty folder.
    const size_t slash = exePath.find_last_of(sep);
    std::string folder = slash == std::string::npos ? std::string() : exePath.substr(0, slash);
    while (!folder.empty() && folder.back() == sep) folder.pop_back();
    return folder;
}

}  // namespace keyvane
