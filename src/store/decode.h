#pragma once

#include <string>
#include <string_view>

#include "platform/services.h"

namespace keyvane {

// Decodes a list file's bytes to UTF-8 by its start: a UTF-8 mark, a UTF-16 LE or BE mark,
// or none ("ANSI", converted by the locale). Invalid UTF-8 after a UTF-8 mark decodes to
// the empty text.
std::string DecodeListBytes(std::string_view bytes, Locale& locale);

// Windows-1252 to UTF-8: the "ANSI" code page of builds without a system one.
std::string Windows1252ToUtf8(std::string_view bytes);

bool IsValidUtf8(std::string_view text);
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace keyvane
