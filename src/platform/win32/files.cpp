#include "platform/win32/files.h"

#include "platform/win32/win.h"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/list_rights.h"
#include "platform/win32/wide.h"

namespace keyvane {

namespace {

FileResult LastError() { return FileResult::Fail(SystemMessage(GetLastError())); }

// The rights a new file takes from the list it replaces: the list's DACL, with its
// protection, and its owner. Read when the new file is made; set just before the new file
// takes the list's place, so that until then nobody but the user may open it.
class ListSecurity {
public:
    // The system's error where the list's rights cannot be read: a save would not know what
    // to keep.
    DWORD Read(const std::wstring& list) {
        return GetNamedSecurityInfoW(list.c_str(), SE_FILE_OBJECT,
                                     OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner_, nullptr, &dacl_,
                                     nullptr, sd_.Out());
    }

    // Gives them to the file at `path`: the owner where the system lets the user, the DACL or
    // a failure. `changed` says whose access that took.
    FileResult GiveTo(const std::wstring& path, std::string& changed) const {
        // The owner first: the user's own entry in the new file's DACL still allows the rest.
        const std::vector<BYTE> user = CurrentUser();
        PSID me = user.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
        if (owner_ != nullptr && (me == nullptr || !EqualSid(owner_, me)) &&
            SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                  owner_, nullptr, nullptr, nullptr) != ERROR_SUCCESS &&
            !Trusted(owner_, me)) {
            changed = AccountName(owner_);
        }
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        GetSecurityDescriptorControl(sd_.Get(), &control, &revision);
        // Protected: exactly its own entries. Otherwise its own, and the folder's handed down anew.
        const SECURITY_INFORMATION dacl =
            DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                            : UNPROTECTED_DACL_SECURITY_INFORMATION);
        const DWORD set = SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT, dacl, nullptr,
                                                nullptr, dacl_, nullptr);
        if (set != ERROR_SUCCESS) return FileResult::Fail(SystemMessage(set));
        return FileResult::Ok();
    }

private:
    win::ScopedLocal<void> sd_;
    PSID owner_ = nullptr;  // within sd_
    PACL dacl_ = nullptr;   // within sd_
};

// Whether the volume that holds `path` keeps ACLs.
bool KeepsAcls(const std::wstring& path) {
    wchar_t root[MAX_PATH + 1];
    DWORD flags = 0;
    if (!GetVolumePathNameW(path.c_str(), root, MAX_PATH + 1) ||
        !GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) {
        return true;  // unknown: kept, or the save says why not
    }
    return (flags & FILE_PERSISTENT_ACLS) != 0;
}

// A descriptor whose DACL lets the user who runs the program alone in, and that hands down
// nothing of the folder's; null where the user is not known.
void PrivateDescriptor(win::ScopedLocal<void>& sd) {
    const std::vector<BYTE> user = CurrentUser();
    win::ScopedLocal<wchar_t> sid;
    if (user.empty() || !ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid, sid.Out()))
        return;
    const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid.Get()) + L")";
    ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, sd.Out(), nullptr);
}

class Win32TempFile : public TempFile {
public:
    // `rights`: the list's, to take as it takes the list's place; none for a new list.
    Win32TempFile(HANDLE handle, std::string path, std::string target, std::unique_ptr<ListSecurity> rights)
        : handle_(handle), path_(std::move(path)), target_(std::move(target)), rights_(std::move(rights)) {}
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
        if (rights_) {
            const FileResult given = rights_->GiveTo(Widen(path_), lostOwner_);
            if (!given.ok) return given;
        }
        if (!MoveFileExW(Widen(path_).c_str(), Widen(target_).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return LastError();
        }
        committed_ = true;
        return FileResult::Ok();
    }

    std::string AccessChanged() const override {
        if (lostOwner_.empty()) return {};
        return "The file \"" + target_ + "\" was saved, but \"" + lostOwner_ +
               "\" no longer owns it: a save writes the file anew, and only an administrator may give a file to "
               "another owner.";
    }

private:
    win::ScopedHandle handle_;
    std::string path_, target_;
    std::unique_ptr<ListSecurity> rights_;
    std::string lostOwner_;  // the list's owner, where the new file could not keep it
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
    // A volume without ACLs (FAT, exFAT) gives every file the same rights: nothing to keep.
    std::unique_ptr<ListSecurity> rights;
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0 && KeepsAcls(wideReal)) {
        rights = std::make_unique<ListSecurity>();
        if (const DWORD read = rights->Read(wideReal); read != ERROR_SUCCESS)
            return FileResult::Fail(SystemMessage(read));
    }
    // A new file for a list that exists lets the user alone in until it has the list's rights.
    win::ScopedLocal<void> privateSd;
    if (rights) {
        PrivateDescriptor(privateSd);
        if (privateSd.Get() == nullptr) return LastError();
    }
    SECURITY_ATTRIBUTES privateOnly{sizeof privateOnly, privateSd.Get(), FALSE};
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string temp =
            real + ".tmp" + std::to_string((GetTickCount() + GetCurrentProcessId() * 31 + attempt) % 1000000);
        HANDLE h = CreateFileW(Widen(temp).c_str(), GENERIC_WRITE, 0, rights ? &privateOnly : nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            file = std::make_unique<Win32TempFile>(h, std::move(temp), real, std::move(rights));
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
