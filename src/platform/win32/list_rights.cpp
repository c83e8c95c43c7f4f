/*
 * Decides which accounts other than the user could change the list or put files beside it.
 * ListRights takes the user's SID from CurrentUser, judges the descriptor already read with the
 * list (under the name of its link target), then fetches and judges the descriptors of the
 * target's folder, the list's folder and the program's folder, each folder once. JudgeSecurity
 * reports an owner that is not trusted and each untrusted account whose allowed rights, less the
 * denies met earlier in the DACL, include a harmful one. Trusted and AccountName serve both the
 * owner and the DACL checks.
 */
#include "platform/win32/list_rights.h"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>

#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace keyvane {

namespace {

// A SID made from its text, owned.
struct KnownSid {
    // The SID is written by the conversion into `sid`; when the text does not convert it can stay
    // null, which Trusted checks before comparing.
    explicit KnownSid(const wchar_t* text) { ConvertStringSidToSidW(text, sid.Out()); }
    win::ScopedLocal<void> sid;
};

// The part before the last slash or backslash: "C:\a\list.txt" gives "C:\a"; a name with no slash
// gives "." so the lookup still has a path.
std::wstring FolderOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

}  // namespace

// The administrators and the system can change anything anyway. CREATOR OWNER and OWNER
// RIGHTS stand for the owner, who is judged on its own.
bool Trusted(PSID sid, PSID me) {
    // Built on the first call and kept for the process, so the text is converted once.
    static const KnownSid kTrusted[] = {
        KnownSid(L"S-1-5-32-544"),                                                    // Administrators
        KnownSid(L"S-1-5-18"),                                                        // SYSTEM
        KnownSid(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"),  // TrustedInstaller
        KnownSid(L"S-1-3-0"),                                                         // CREATOR OWNER
        KnownSid(L"S-1-3-4"),                                                         // OWNER RIGHTS
    };
    // A null `me` (user unknown) matches nobody; only the listed accounts count as trusted then.
    if (me != nullptr && EqualSid(sid, me)) return true;
    return std::any_of(std::begin(kTrusted), std::end(kTrusted),
                       [&](const KnownSid& k) { return k.sid.Get() != nullptr && EqualSid(sid, k.sid.Get()); });
}

std::string AccountName(PSID sid) {
    // A name or domain longer than the buffers makes the lookup fail, and the SID text is used
    // instead.
    wchar_t name[256], domain[256];
    DWORD nameSize = 256, domainSize = 256;
    SID_NAME_USE use{};
    if (LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
        // An account with no domain, such as a well-known group on some systems, is shown by its
        // name alone.
        return domainSize > 0 && domain[0] != L'\0' ? Narrow(std::wstring(domain) + L"\\" + name) : Narrow(name);
    }
    win::ScopedLocal<wchar_t> text;
    // Last resort when the SID neither resolves nor converts to text.
    return ConvertSidToStringSidW(sid, text.Out()) ? Narrow(text.Get()) : "an unknown account";
}

// TOKEN_USER keeps its SID inside this buffer, so a caller's pointer to that SID is good only
// while the returned vector lives.
std::vector<BYTE> CurrentUser() {
    std::vector<BYTE> buffer;
    win::ScopedHandle token;
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return buffer;
    token.Reset(raw);
    DWORD size = 0;
    // Asked first with no buffer only to learn the size; that call fails by design.
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    buffer.resize(size);
    // Any failure gives an empty vector, never a half-filled one.
    if (size == 0 || !GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size)) buffer.clear();
    return buffer;
}

// The owner check runs before the DACL; a descriptor whose owner or DACL cannot be read is judged
// only on the parts that can.
std::vector<RightsFinding> JudgeSecurity(PSECURITY_DESCRIPTOR sd, bool folder, PSID me, const std::string& path,
                                         RightsFinding::Kind folderKind) {
    std::vector<RightsFinding> found;
    // A file is always reported as File; `folderKind` tells the folder of the list from the
    // program's folder.
    const RightsFinding::Kind kind = folder ? folderKind : RightsFinding::Kind::File;
    const auto add = [&](RightsFinding::Kind k, std::string who) {
        RightsFinding f{k, path, std::move(who), false};
        // RightsFinding's equality keeps one finding per kind and account: two allow entries of
        // one group give one line.
        if (std::find(found.begin(), found.end(), f) == found.end()) found.push_back(std::move(f));
    };
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (GetSecurityDescriptorOwner(sd, &owner, &defaulted) && owner != nullptr && !Trusted(owner, me) &&
        !EqualSid(owner, KnownSid(L"S-1-3-0").sid.Get())) {
        add(RightsFinding::Kind::Owner, AccountName(owner));
    }
    BOOL present = FALSE;
    PACL dacl = nullptr;
    // A DACL that is not present gives no DACL finding, unlike a present null DACL below.
    if (!GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) || !present) return found;
    if (dacl == nullptr) {  // no DACL at all: everyone may do everything
        add(kind, AccountName(KnownSid(L"S-1-1-0").sid.Get()));
        return found;
    }
    // What changes a file or its rights; what adds, renames or deletes files in a folder.
    const ACCESS_MASK harmful =
        GENERIC_WRITE | GENERIC_ALL | DELETE | WRITE_DAC | WRITE_OWNER |
        (folder ? FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD : FILE_WRITE_DATA | FILE_APPEND_DATA);
    // A deny before an allow of the same account takes that right away.
    std::vector<std::pair<PSID, ACCESS_MASK>> denied;
    // Entries are taken in their stored order, so a deny counts only against allows that come
    // after it: deny write then allow write leaves nothing; allow then deny still reports.
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        // Inherit-only entries apply to children, not to this object, so they grant it nothing.
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace)) || (ace->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
        if (ace->AceType == ACCESS_DENIED_ACE_TYPE) {
            auto* deny = reinterpret_cast<ACCESS_DENIED_ACE*>(ace);
            denied.emplace_back(&deny->SidStart, deny->Mask);
            continue;
        }
        // Object and callback entries are not weighed.
        if (ace->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        auto* allow = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
        PSID sid = &allow->SidStart;
        ACCESS_MASK mask = allow->Mask;
        for (const auto& [d, m] : denied) {
            // Several denies of the same SID add up: each clears its bits from the mask.
            if (EqualSid(d, sid)) mask &= ~m;
        }
        // Example: an allow of GENERIC_WRITE for a user other than `me`, with no earlier deny, has
        // a harmful bit and is reported under `kind`.
        if ((mask & harmful) != 0 && !Trusted(sid, me)) add(kind, AccountName(sid));
    }
    return found;
}

// Unknown facts, a volume without persistent ACLs, or no stored descriptor give no findings at
// all.
std::vector<RightsFinding> ListRights(const std::string& path, const FileFacts& facts) {
    if (!facts.known || !facts.persistentAcls || facts.security.empty()) return {};
    const std::vector<BYTE> user = CurrentUser();
    // `me` points into `user`, which stays alive until the function returns.
    PSID me = user.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
    bool dangling = false;
    const std::string target = LinkTarget(path, dangling);
    // A mutable copy, because the descriptor is passed as a non-const pointer.
    std::vector<char> sd(facts.security.begin(), facts.security.end());
    // The file is named by its link target, where the rights that count are found.
    std::vector<RightsFinding> found = JudgeSecurity(sd.data(), false, me, target);
    std::vector<std::wstring> judged;
    const auto judgeFolder = [&](const std::wstring& folder, RightsFinding::Kind kind) {
        for (const std::wstring& j : judged) {
            // Folders compare ordinally without case, so "C:\A" and "c:\a" are judged once; when
            // the list is no link its folder equals the target's and the second call returns here.
            if (CompareStringOrdinal(j.c_str(), -1, folder.c_str(), -1, TRUE) == CSTR_EQUAL) return;
        }
        // Recorded before the fetch, so a folder whose descriptor cannot be read is not tried
        // again either.
        judged.push_back(folder);
        win::ScopedLocal<void> folderSd;
        if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT,
                                  OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                  nullptr, folderSd.Out()) != ERROR_SUCCESS) {
            // A folder that cannot be read is left out silently.
            return;
        }
        for (RightsFinding& f : JudgeSecurity(folderSd.Get(), true, me, Narrow(folder), kind)) {
            found.push_back(std::move(f));
        }
    };
    // The target's folder first, then the list's own folder, then the program's folder.
    judgeFolder(FolderOf(Widen(target)), RightsFinding::Kind::Folder);
    judgeFolder(FolderOf(Widen(path)), RightsFinding::Kind::Folder);
    std::wstring exe(MAX_PATH, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    // A return equal to the buffer size means the path was cut short; the program's folder is then
    // not judged.
    if (n > 0 && n < exe.size()) judgeFolder(FolderOf(exe.substr(0, n)), RightsFinding::Kind::ProgramFolder);
    return found;
}

}  // namespace keyvane
