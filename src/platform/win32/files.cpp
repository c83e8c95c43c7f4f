#include "platform/win32/files.h"

#include "platform/win32/win.h"

#include <algorithm>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace keyvane {

namespace {

FileResult LastError() { return FileResult::Fail(SystemMessage(GetLastError())); }

class Win32TempFile : public TempFile {
public:
    Win32TempFile(HANDLE handle, std::string path, std::string target)
        : handle_(handle), path_(std::move(path)), target_(std::move(target)) {}
    ~Win32TempFile() override {
        if (committed_) return;
        handle_.Reset();  // an open file cannot be deleted
        DeleteFileW(Widen(path_).c_str());
    }

    FileResult Write(const std::string& bytes) override {
        size_t done = 0;
        while (done < bytes.size()) {
            DWORD wrote = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
            if (!WriteFile(handle_.Get(), bytes.data() + done, chunk, &wrote, nullptr)) return LastError();
            done += wrote;
        }
        return FileResult::Ok();
    }

    FileResult Flush() override { return FlushFileBuffers(handle_.Get()) ? FileResult::Ok() : LastError(); }

    FileResult Close() override {
        if (handle_.Get() == nullptr) return FileResult::Ok();
        return CloseHandle(handle_.Release()) ? FileResult::Ok() : LastError();
    }

    FileResult Commit() override {
        if (!MoveFileExW(Widen(path_).c_str(), Widen(target_).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return LastError();
        }
        committed_ = true;
        return FileResult::Ok();
    }

private:
    win::ScopedHandle handle_;
    std::string path_, target_;
    bool committed_ = false;
};

}  // namespace

bool Win32FileOps::FileExists(const std::string& path) {
    const DWORD attrs = GetFileAttributesW(Widen(path).c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

FileResult Win32FileOps::ReadAll(const std::string& path, std::string& bytes) {
    const win::ScopedHandle file(CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) return LastError();
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.Get(), &size)) bytes.reserve(static_cast<size_t>(size.QuadPart));
    char buf[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), buf, sizeof buf, &got, nullptr)) return LastError();
        if (got == 0) break;
        bytes.append(buf, got);
    }
    return FileResult::Ok();
}

FileResult Win32FileOps::CreateTemp(const std::string& target, std::unique_ptr<TempFile>& file) {
    file.reset();
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string temp =
            target + ".tmp" + std::to_string((GetTickCount() + GetCurrentProcessId() * 31 + attempt) % 1000000);
        HANDLE h =
            CreateFileW(Widen(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            file = std::make_unique<Win32TempFile>(h, std::move(temp), target);
            return FileResult::Ok();
        }
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return LastError();
}

bool Win32FileOps::BeingWritten(const std::string& path) {
    const win::ScopedHandle file(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.Get() == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace keyvane
