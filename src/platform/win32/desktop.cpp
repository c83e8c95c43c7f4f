#include "platform/win32/desktop.h"

#include "platform/win32/win.h"
#include <shellapi.h>

#include "platform/win32/wide.h"

namespace keyvane {

bool Win32Keyboard::IsDown(int vk) { return vk != 0 && (GetAsyncKeyState(vk) & 0x8000) != 0; }

void Win32Pauser::Sleep(int ms) { ::Sleep(static_cast<DWORD>(ms)); }

void Win32Shell::Open(const std::string& file, const std::string& params, int showCmd) {
    // An empty parameter cell passes an empty text, not a missing one.
    ShellExecuteW(nullptr, L"open", Widen(file).c_str(), Widen(params).c_str(), nullptr, showCmd);
}

IconHandle Win32IconSource::Fetch(const std::string& file) {
    // A name that is not in the file system has no icon: no need to ask the shell, which
    // takes long to say so (milliseconds a name under Wine).
    const std::wstring name = Widen(file);
    if (name.empty() || GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
    const auto known = known_.find(file);
    if (known != known_.end()) return known->second;
    ++lookups_;
    SHFILEINFOW info{};
    constexpr UINT kFlags = SHGFI_SYSICONINDEX | SHGFI_SMALLICON;
    const bool found = SHGetFileInfoW(name.c_str(), 0, &info, sizeof info, kFlags) != 0 && info.iIcon >= 0;
    const IconHandle icon = found ? static_cast<IconHandle>(info.iIcon) + 1 : 0;
    if (found) known_.emplace(file, icon);
    return icon;
}

}  // namespace keyvane
