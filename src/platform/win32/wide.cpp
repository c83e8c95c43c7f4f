/*
 * Converts text between UTF-8 and UTF-16 with the Win32 code page calls, each in two passes: the
 * first measures the output and the second fills it. SystemMessage builds on Narrow to turn an
 * error number into text.
 */
#include "platform/win32/wide.h"

#include "platform/win32/handles.h"

namespace keyvane {

std::wstring Widen(const std::string& utf8) {
    // An empty input returns early because the conversion call fails on a zero length and returns
    // 0.
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Narrow(const std::wstring& utf16) {
    if (utf16.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string SystemMessage(unsigned long error) {
    win::ScopedLocal<wchar_t> buf;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(buf.Out()), 0, nullptr);
    // When the system has no message, the text falls back to the number, so error 5 gives "Error
    // 5". Trailing CR, LF and spaces are then removed.
    std::wstring text =
        n != 0 && buf.Get() != nullptr ? std::wstring(buf.Get(), n) : L"Error " + std::to_wstring(error);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return Narrow(text);
}

}  // namespace keyvane
