#pragma once

#include <string>
#include <string_view>

#include "platform/services.h"

namespace keyvane {

// Decodes a list file's bytes to UTF-8 by its start: a UTF-8 mark, a UTF-16 LE or BE mark,
// or none ("ANSI", converted by the locale). Invalid UTF-8 after a UTF-8 mark decodes to
// the empty text.
std::string DecodeListBytes(std::string_view bytes, Locale& locale);
// The same for bytes in a string already, which the locale then reads without a copy.
std::string DecodeListBytes(const std::string& bytes, Locale& locale);

// Windows-1252 to UTF-8: the "ANSI" code page of builds without a system one.
std::string Windows1252ToUtf8(std::string_view bytes);

// Text without a mark on a system whose editors write UTF-8: kept as it is when it is valid
// UTF-8, read as Windows-1252 (a list from Windows) otherwise.
std::string Utf8OrWindows1252ToUtf8(std::string_view bytes);

bool IsValidUtf8(std::string_view text);

// A locale that asks no system: "." as decimal separator, ASCII lower case, Windows-1252 as
// the "ANSI" code page. For tools (benchmarks, the fuzzer) that read lists outside the program.
class FixedLocale : public Locale {
public:
    std::string DecimalSeparator() override { return "."; }
    std::string Lower(const std::string& text) override;
    std::string AnsiToUtf8(const std::string& bytes) override { return Windows1252ToUtf8(bytes); }
};

void AppendUtf8(std::string& out, char32_t cp);

}  // namespace keyvane
