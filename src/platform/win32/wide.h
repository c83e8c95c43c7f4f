#pragma once

#include <string>

namespace keyvane {

// The one place where text crosses between the core's UTF-8 and Windows' UTF-16.
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

// The system's message for an error number, without its trailing line break.
std::string SystemMessage(unsigned long error);

}  // namespace keyvane
