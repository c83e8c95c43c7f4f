/*
 * Locale answers from the user's Windows settings: the decimal separator is fetched once and then
 * kept, and text is lowered or converted from the ANSI code page through UTF-16.
 */
#include "platform/win32/user_locale.h"

#include "platform/win32/win.h"

#include "platform/win32/wide.h"

namespace keyvane {

std::string Win32Locale::DecimalSeparator() {
    if (!separator_) {
        wchar_t buf[8] = {};
        // The count includes the terminating null, so one character comes back as 2; 0 on failure
        // and 1 for an empty text both fall back to ".".
        const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buf, 8);
        separator_ = n > 1 ? Narrow(std::wstring(buf, static_cast<size_t>(n - 1))) : std::string(".");
    }
    return *separator_;
}

std::string Win32Locale::Lower(const std::string& text) {
    std::wstring w = Widen(text);
    // Lowered in place by the user's language rules, then back to UTF-8.
    if (!w.empty()) CharLowerBuffW(w.data(), static_cast<DWORD>(w.size()));
    return Narrow(w);
}

std::string Win32Locale::AnsiToUtf8(const std::string& bytes) {
    // An empty input would make the conversion fail, so it returns at once.
    if (bytes.empty()) return {};
    // First call only measures; the second fills a buffer of exactly that size.
    const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), w.data(), n);
    return Narrow(w);
}

}  // namespace keyvane
