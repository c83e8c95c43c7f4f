#include "platform/win32/files.h"

#include "platform/win32/win.h"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>

#include "platform/win32/handles.h"
#include "platform/win32/list_rights.h"
#include "platform/win32/wide.h"

namespace keyvane {

namespace {

FileResult LastError() { return FileResult::Fail(SystemMessage(GetLastError())); }

// The DACL of a security descriptor as SDDL, with its protection.
std::wstring DaclText(PSECURITY_DESCRIPTOR sd) {
    win::ScopedLocal<wchar_t> text;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                              text.Out(), nullptr)) {
        return {};
    }
    return text.Get();
}

// Gives a new file the DACL of the file it is to replace, so that a save neither opens a
// private list to others nor hands it the folder's rights instead of its own. Most lists have
// just what their folder hands down, as the new file has: nothing is set then.
void KeepDacl(HANDLE file, const std::wstring& old) {
    PACL oldDacl = nullptr;
    win::ScopedLocal<void> oldSd, newSd;
    if (GetNamedSecurityInfoW(old.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &oldDacl,
                              nullptr, oldSd.Out()) != ERROR_SUCCESS ||
        GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                        newSd.Out()) != ERROR_SUCCESS ||
        DaclText(oldSd.Get()) == DaclText(newSd.Get())) {
        return;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(oldSd.Get(), &control, &revision);
    // Protected: exactly its own ACEs. Otherwise its own, and the folder's handed down anew.
    const SECURITY_INFORMATION dacl =
        DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION : 0);
    SetSecurityInfo(file, SE_FILE_OBJECT, dacl, nullptr, nullptr, oldDacl, nullptr);
}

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

std::string LinkTarget(const std::string& path, bool& dangling) {
    dangling = false;
    const std::wstring wide = Widen(path);
    const win::ScopedHandle file(CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) {
        // Not followed: the attributes of a link itself.
        const DWORD attrs = GetFileAttributesW(wide.c_str());
        dangling = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        return path;
    }
    std::wstring resolved(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(file.Get(), resolved.data(), static_cast<DWORD>(resolved.size()), 0);
    if (n >= resolved.size()) {
        resolved.resize(n + 1);
        n = GetFinalPathNameByHandleW(file.Get(), resolved.data(), static_cast<DWORD>(resolved.size()), 0);
    }
    if (n == 0 || n >= resolved.size()) return path;
    resolved.resize(n);
    if (resolved.starts_with(L"\\\\?\\UNC\\")) {
        resolved = L"\\\\" + resolved.substr(8);
    } else if (resolved.starts_with(L"\\\\?\\")) {
        resolved = resolved.substr(4);
    }
    // A plain file keeps the name it was given.
    if (CompareStringOrdinal(resolved.c_str(), -1, wide.c_str(), -1, TRUE) == CSTR_EQUAL) return path;
    return Narrow(resolved);
}

bool Win32FileOps::FileExists(const std::string& path) {
    const DWORD attrs = GetFileAttributesW(Widen(path).c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

FileResult Win32FileOps::ReadAll(const std::string& path, std::string& bytes, FileFacts& facts) {
    const win::ScopedHandle file(CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) return LastError();
    // A pipe or a device put in place of the list would keep the read waiting.
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file.Get()) != FILE_TYPE_DISK ||
        (GetFileInformationByHandle(file.Get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
        return FileResult::Fail(kNotRegularFile);
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size)) return LastError();
    if (static_cast<std::uint64_t>(size.QuadPart) > kMaxReadBytes) return FileResult::Fail(kTooLarge);
    facts = {};
    facts.known = true;
    win::ScopedLocal<void> sd;
    if (GetSecurityInfo(file.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, nullptr, nullptr, sd.Out()) == ERROR_SUCCESS) {
        facts.security.assign(static_cast<const char*>(sd.Get()), GetSecurityDescriptorLength(sd.Get()));
    }
    DWORD volumeFlags = 0;
    if (GetVolumeInformationByHandleW(file.Get(), nullptr, 0, nullptr, nullptr, &volumeFlags, nullptr, 0))
        facts.persistentAcls = (volumeFlags & FILE_PERSISTENT_ACLS) != 0;
    bytes.reserve(static_cast<size_t>(size.QuadPart));
    char buf[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), buf, sizeof buf, &got, nullptr)) return LastError();
        if (got == 0) break;
        if (bytes.size() + got > kMaxReadBytes) return FileResult::Fail(kTooLarge);  // still growing
        bytes.append(buf, got);
    }
    return FileResult::Ok();
}

FileResult Win32FileOps::CreateTemp(const std::string& target, std::unique_ptr<TempFile>& file) {
    file.reset();
    bool dangling = false;
    const std::string real = LinkTarget(target, dangling);
    // A link to nothing: its file is elsewhere, on a disk or in a synced folder that is not
    // there now. A plain file in the link's place would cut the list off from it.
    if (dangling) return FileResult::Fail("It is a link to a file that does not exist.");
    const std::wstring wideReal = Widen(real);
    const DWORD attrs = GetFileAttributesW(wideReal.c_str());
    const bool keep = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string temp =
            real + ".tmp" + std::to_string((GetTickCount() + GetCurrentProcessId() * 31 + attempt) % 1000000);
        // The owner of a new file may change its DACL, unless the folder hands down a rule
        // against it: then the file is made without.
        const std::wstring wideTemp = Widen(temp);
        HANDLE h = CreateFileW(wideTemp.c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_DAC, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        const bool mayKeep = h != INVALID_HANDLE_VALUE;
        if (!mayKeep && GetLastError() == ERROR_ACCESS_DENIED) {
            h = CreateFileW(wideTemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        }
        if (h != INVALID_HANDLE_VALUE) {
            if (keep && mayKeep) KeepDacl(h, wideReal);
            file = std::make_unique<Win32TempFile>(h, std::move(temp), real);
            return FileResult::Ok();
        }
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return LastError();
}

FileResult Win32FileOps::MoveAside(const std::string& path, const std::string& suffix, std::string& movedTo) {
    bool dangling = false;
    const std::string real = LinkTarget(path, dangling);
    for (int n = 1; n < 100; ++n) {
        movedTo = real + suffix + (n > 1 ? "-" + std::to_string(n) : "");
        if (MoveFileExW(Widen(real).c_str(), Widen(movedTo).c_str(), MOVEFILE_WRITE_THROUGH)) return FileResult::Ok();
        if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return LastError();
}

bool Win32FileOps::BeingWritten(const std::string& path) {
    const win::ScopedHandle file(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.Get() == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
}

std::vector<RightsFinding> Win32FileOps::OthersWhoMayChange(const std::string& path, const FileFacts& facts) {
    return ListRights(path, facts);
}

}  // namespace keyvane
