#include "platform/win32/files.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/wide.h"

namespace keyvane {

namespace {
FileResult LastError() { return FileResult::Fail(SystemMessage(GetLastError())); }
}  // namespace

Win32FileOps::~Win32FileOps() { CloseTemp(); }

bool Win32FileOps::FileExists(const std::string& path) {
    const DWORD attrs = GetFileAttributesW(Widen(path).c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

FileResult Win32FileOps::ReadAll(const std::string& path, std::string& bytes) {
    HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastError();
    LARGE_INTEGER size{};
    if (GetFileSizeEx(h, &size)) bytes.reserve(static_cast<size_t>(size.QuadPart));
    char buf[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
            const FileResult err = LastError();
            CloseHandle(h);
            return err;
        }
        if (got == 0) break;
        bytes.append(buf, got);
    }
    CloseHandle(h);
    return FileResult::Ok();
}

FileResult Win32FileOps::CreateTemp(const std::string& target, std::string& temp) {
    CloseTemp();
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp = target + ".tmp" + std::to_string((GetTickCount() + GetCurrentProcessId() * 31 + attempt) % 1000000);
        HANDLE h =
            CreateFileW(Widen(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            handle_ = h;
            return FileResult::Ok();
        }
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    const FileResult err = LastError();
    temp.clear();
    return err;
}

FileResult Win32FileOps::Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        if (!WriteFile(handle_, bytes.data() + done, chunk, &wrote, nullptr)) return LastError();
        done += wrote;
    }
    return FileResult::Ok();
}

FileResult Win32FileOps::Flush() { return FlushFileBuffers(handle_) ? FileResult::Ok() : LastError(); }

FileResult Win32FileOps::CloseTemp() {
    if (handle_ == nullptr) return FileResult::Ok();
    const BOOL ok = CloseHandle(handle_);
    handle_ = nullptr;
    return ok ? FileResult::Ok() : LastError();
}

FileResult Win32FileOps::Replace(const std::string& temp, const std::string& target) {
    if (MoveFileExW(Widen(temp).c_str(), Widen(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return FileResult::Ok();
    }
    return LastError();
}

void Win32FileOps::Remove(const std::string& path) {
    if (!path.empty()) DeleteFileW(Widen(path).c_str());
}

}  // namespace keyvane
