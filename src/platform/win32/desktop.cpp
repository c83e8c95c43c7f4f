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
    SHFILEINFOW info{};
    info.hIcon = nullptr;
    constexpr UINT kFlags = SHGFI_SYSICONINDEX | SHGFI_ICON | SHGFI_SMALLICON;  // 0x4101
    const DWORD_PTR result = SHGetFileInfoW(Widen(file).c_str(), 0, &info, sizeof info, kFlags);
    if (result == 0 || info.hIcon == nullptr) return 0;
    return reinterpret_cast<IconHandle>(info.hIcon);
}

void Win32IconSource::Release(IconHandle icon) {
    if (icon != 0) DestroyIcon(reinterpret_cast<HICON>(icon));
}

}  // namespace keyvane
