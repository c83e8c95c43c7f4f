/*
 * Writes and removes values of the current user's Run key through one handle kept open from Open
 * to Close. Each value call checks that handle first: with no key open, lookups and writes report
 * false and deletion does nothing.
 */
#include "platform/win32/registry.h"

#include "platform/win32/wide.h"

namespace keyvane {

namespace {
constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
}

bool Win32Autostart::Open() {
    // Creates the key when it is missing.
    const LONG r = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                   nullptr, key_.Out(), nullptr);
    // A failed open leaves no handle behind, so the other calls see the key as closed.
    if (r != ERROR_SUCCESS) key_.Reset();
    return r == ERROR_SUCCESS;
}

bool Win32Autostart::ValueExists(const std::string& name) {
    return key_.Get() != nullptr &&
           RegQueryValueExW(key_.Get(), Widen(name).c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool Win32Autostart::WriteRunEntry(const std::string& name, const std::string& exePath) {
    // Quoted so a path with spaces stays one word: C:\My Tools\app.exe becomes "C:\My
    // Tools\app.exe" /auto.
    const std::wstring data = L"\"" + Widen(exePath) + L"\" /auto";
    // REG_SZ counts bytes, with the terminating null: 10 characters take 22 bytes.
    const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));  // with its terminating null
    return key_.Get() != nullptr && RegSetValueExW(key_.Get(), Widen(name).c_str(), 0, REG_SZ,
                                                   reinterpret_cast<const BYTE*>(data.c_str()), bytes) == ERROR_SUCCESS;
}

void Win32Autostart::DeleteValue(const std::string& name) {
    // A missing value or a failed delete is not reported.
    if (key_.Get() != nullptr) RegDeleteValueW(key_.Get(), Widen(name).c_str());
}

void Win32Autostart::Close() { key_.Reset(); }

}  // namespace keyvane
