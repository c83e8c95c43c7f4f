// A stand-in program for the end-to-end tests: records how it was started in probe.log beside
// itself, as the Linux probe does: a line with the show command (or "none"), what it inherited
// that a launcher should not pass on ("-" for nothing: the handle named by
// KEYVANE_PROBE_HANDLE, which a test gave Keyvane as an inheritable pipe; QT_QPA_PLATFORM or
// DESKTOP_STARTUP_ID set) and the current folder, then a line per argument.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/win32/wide.h"

using keyvane::Narrow;
using keyvane::Widen;

namespace {

std::wstring LogPath() {
    wchar_t exe[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH * 4);
    std::wstring path = exe;
    path.resize(path.find_last_of(L'\\') + 1);
    return path + L"probe.log";
}

std::string Inherited() {
    std::string out;
    const auto note = [&](const std::string& what) { out += (out.empty() ? "" : ",") + what; };
    wchar_t value[64] = {};
    if (GetEnvironmentVariableW(L"KEYVANE_PROBE_HANDLE", value, 64) > 0) {
        const auto handle = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(wcstoull(value, nullptr, 16)));
        DWORD flags = 0;
        if (GetHandleInformation(handle, &flags) && GetFileType(handle) == FILE_TYPE_PIPE) note("handle");
    }
    for (const wchar_t* name : {L"QT_QPA_PLATFORM", L"DESKTOP_STARTUP_ID"}) {
        if (GetEnvironmentVariableW(name, value, 64) > 0) note(Narrow(name));
    }
    return out.empty() ? "-" : out;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    GetStartupInfoW(&si);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    wchar_t cwd[MAX_PATH * 4] = {};
    GetCurrentDirectoryW(MAX_PATH * 4, cwd);
    std::string line = "launch show=";
    line += (si.dwFlags & STARTF_USESHOWWINDOW) ? std::to_string(si.wShowWindow) : std::string("none");
    line += " argc=" + std::to_string(argc - 1) + " inherited=" + Inherited() + " cwd=" + Narrow(cwd) + "\n";
    for (int i = 1; i < argc; ++i) line += "arg[" + Narrow(argv[i]) + "]\n";
    LocalFree(argv);

    // Appends are whole lines: each start writes once.
    HANDLE log = CreateFileW(LogPath().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return 1;
    DWORD wrote = 0;
    WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &wrote, nullptr);
    CloseHandle(log);
    return 0;
}
