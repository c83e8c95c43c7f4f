#include "platform/win32/shell.h"

#include "platform/win32/win.h"
#include <shellapi.h>

#include "platform/win32/wide.h"

namespace keyvane {

void Win32Pauser::Sleep(int ms) { ::Sleep(static_cast<DWORD>(ms)); }

void Win32Shell::Open(const std::string& file, const std::string& params, int showCmd) {
    // An empty parameter cell passes an empty text, not a missing one.
    ShellExecuteW(nullptr, L"open", Widen(file).c_str(), Widen(params).c_str(), nullptr, showCmd);
}

}  // namespace keyvane
