/*
 * Answers start-up's questions about the process on Windows: whether another instance runs,
 * whether a folder can be read and written, where the program lives, its arguments, and exit. Each
 * call stands alone and keeps no state.
 */
#include "platform/win32/system.h"

#include "platform/win32/win.h"

#include <cstdlib>
#include <memory>
#include <new>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "startup/cmdline.h"

namespace keyvane {

System::Lock Win32System::AcquireInstanceLock(std::string& failure) {
    // Held until the process ends, however it ends: the handle is never closed.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Keyvane");
    // Read at once, before any other call can replace the error code.
    const DWORD last = GetLastError();
    if (mutex == nullptr) {
        failure = std::to_string(last);  // the number alone, as "%lu" gives it
        return Lock::Failed;
    }
    // A handle with ERROR_ALREADY_EXISTS means the mutex was made before, by this or another
    // process.
    return last == ERROR_ALREADY_EXISTS ? Lock::AlreadyExists : Lock::Created;
}

bool Win32System::CanAccessFolder(const std::string& folder) {
    const std::wstring path = Widen(folder);
    const SECURITY_INFORMATION info =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

    DWORD needed = 0;
    // The first call has no buffer and must fail with ERROR_INSUFFICIENT_BUFFER to give the size;
    // any other outcome means the path cannot be examined.
    if (GetFileSecurityW(path.c_str(), info, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return false;
    }
    // Without throwing, an allocation that fails answers false.
    std::unique_ptr<BYTE[]> descriptor(new (std::nothrow) BYTE[needed]);
    if (!descriptor) return false;
    if (!GetFileSecurityW(path.c_str(), info, descriptor.get(), needed, &needed)) return false;

    win::ScopedHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_IMPERSONATE | TOKEN_QUERY | TOKEN_DUPLICATE | STANDARD_RIGHTS_READ,
                          token.Out())) {
        return false;
    }
    win::ScopedHandle impersonation;
    // AccessCheck wants an impersonation token, which a process token is not.
    if (!DuplicateToken(token.Get(), SecurityImpersonation, impersonation.Out())) return false;

    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    // GENERIC_READ | GENERIC_WRITE become the file rights FILE_GENERIC_READ | FILE_GENERIC_WRITE,
    // since the desired mask must hold no generic bits.
    MapGenericMask(&access, &mapping);

    PRIVILEGE_SET privileges{};
    DWORD privilegesLength = sizeof privileges;
    DWORD granted = 0;
    BOOL status = FALSE;
    bool result = false;
    if (AccessCheck(descriptor.get(), impersonation.Get(), access, &mapping, &privileges, &privilegesLength, &granted,
                    &status)) {
        // True only when the check ran and every asked right was granted.
        result = status == TRUE;
    }
    // The impersonation token, the process token and the descriptor go in that order.
    return result;
}

// GetModuleFileNameW returns the buffer's size when it cuts the path, so the buffer doubles (260,
// 520, 1040 …) until the length fits.
std::string Win32System::ExePath() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) {
            buf.resize(n);
            return Narrow(buf);
        }
        buf.resize(buf.size() * 2);  // truncated: a long path
    }
}

std::vector<std::string> Win32System::Args() {
    // The first word is the program itself and is dropped.
    std::vector<std::string> words = SplitProgramWords(Narrow(GetCommandLineW()));
    if (!words.empty()) words.erase(words.begin());
    return words;
}

// std::exit runs the destructors of static objects but not of locals still on the stack.
void Win32System::Exit(int code) { std::exit(code); }

}  // namespace keyvane
