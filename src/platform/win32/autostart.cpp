/*
 * Win32Autostart::Open opens or creates the current user's Run key and wraps it in an
 * AutostartKey. That key checks, writes and deletes the named values that start the program at
 * logon.
 */
#include "platform/win32/autostart.h"

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace keyvane {

namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class Win32RunKey : public AutostartKey {
public:
    bool OpenOrCreate() {
        // KEY_ALL_ACCESS lets the same handle serve the query, the write and the delete; the key
        // is created when it is missing.
        return RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                               key_.Out(), nullptr) == ERROR_SUCCESS;
    }

    bool ValueExists(const std::string& name) override {
        return RegQueryValueExW(key_.Get(), Widen(name).c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    }

    FileResult WriteRunEntry(const std::string& name, const std::string& exePath) override {
        // The quotes keep a path with spaces as one argument; for example, C:\Tools\kv.exe gives
        // "C:\Tools\kv.exe" /auto.
        const std::wstring data = L"\"" + Widen(exePath) + L"\" /auto";
        const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));  // with its terminating null
        const bool written = RegSetValueExW(key_.Get(), Widen(name).c_str(), 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>(data.c_str()), bytes) == ERROR_SUCCESS;
        return written ? FileResult::Ok() : FileResult::Fail("");  // the refusal says it all
    }

    // A missing value and a failed deletion are both ignored.
    void DeleteValue(const std::string& name) override { RegDeleteValueW(key_.Get(), Widen(name).c_str()); }

private:
    win::ScopedKey key_;
};

}  // namespace

std::unique_ptr<AutostartKey> Win32Autostart::Open() {
    auto key = std::make_unique<Win32RunKey>();
    // Null when the key can be neither opened nor created, so the caller never gets a key without
    // a handle.
    if (!key->OpenOrCreate()) return nullptr;
    return key;
}

}  // namespace keyvane
