// The Win32 services against the real system (under Wine in this build's tests).
#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "fakes.h"
#include "list_io.h"
#include "platform/win32/files.h"
#include "platform/win32/list_rights.h"

#include "platform/win32/icons.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/handles.h"
#include <shellapi.h>
#include "platform/win32/autostart.h"
#include "platform/win32/system.h"
#include "platform/win32/user_locale.h"
#include "platform/win32/wide.h"
#include "platform/win32/views/widgets.h"

namespace keyvane {
namespace {

namespace fs = std::filesystem;

// Reads the named value under the current user's Run key and returns its raw data. It returns the
// text "<no key>" or "<no value>" when the key or the value cannot be read, so a test can compare
// a missing value like any other string.
std::wstring RunData(const wchar_t* name, DWORD& type, DWORD& bytes) {
    win::ScopedKey key;
    // bytes goes in as the buffer's capacity of 512 wide characters and comes back from the query
    // as the number of bytes actually stored.
    std::wstring data(512, L'\0');
    bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    // type starts as REG_NONE so a caller still sees a defined type when the key cannot be opened.
    type = REG_NONE;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_READ,
                      key.Out()) != ERROR_SUCCESS) {
        return L"<no key>";
    }
    const LONG r = RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes);
    if (r != ERROR_SUCCESS) return L"<no value>";
    // The stored byte count of a REG_SZ value includes its terminating null, so the resized string
    // keeps that null as its last character, and the caller's expected text appends one.
    data.resize(bytes / sizeof(wchar_t));
    return data;
}

// The Run value: quoted path, "/auto", REG_SZ with its terminating null; deleting it twice is
// harmless.
TEST(Win32Autostart, WritesTheQuotedPathWithAutoAndDeletesIt) {
    const wchar_t* name = L"KeyvaneTest";
    Win32Autostart autostart;
    std::unique_ptr<AutostartKey> reg = autostart.Open();
    ASSERT_TRUE(reg);
    // Deleting first gives a known starting state, whatever an earlier run left in the Run key.
    reg->DeleteValue("KeyvaneTest");
    EXPECT_FALSE(reg->ValueExists("KeyvaneTest"));
    ASSERT_TRUE(reg->WriteRunEntry("KeyvaneTest", "C:\\Program Files\\K v\\keyvane.exe").ok);
    EXPECT_TRUE(reg->ValueExists("KeyvaneTest"));
    // Releasing the wrapper closes its key before RunData opens its own handle, so the value is
    // read back independently of AutostartKey.
    reg.reset();

    DWORD type = 0, bytes = 0;
    const std::wstring data = RunData(name, type, bytes);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The path holds spaces, so it must be quoted before " /auto". The expected string ends in
    // L'\0' because RunData keeps the stored terminator.
    EXPECT_EQ(data, std::wstring(L"\"C:\\Program Files\\K v\\keyvane.exe\" /auto") + L'\0');

    reg = autostart.Open();
    ASSERT_TRUE(reg);
    reg->DeleteValue("KeyvaneTest");
    // The second delete hits a value that is already gone and must still leave the key usable.
    reg->DeleteValue("KeyvaneTest");
    EXPECT_FALSE(reg->ValueExists("KeyvaneTest"));
    reg.reset();
    EXPECT_EQ(RunData(name, type, bytes), L"<no value>");
}

// ValueExists answers by name only: a REG_DWORD that WriteRunEntry would never write still counts.
TEST(Win32Autostart, AnyValueOfThatNameCountsAsOn) {
    const std::unique_ptr<AutostartKey> reg = Win32Autostart().Open();
    ASSERT_TRUE(reg);
    const DWORD number = 7;
    {
        win::ScopedKey key;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                                KEY_SET_VALUE, key.Out()),
                  ERROR_SUCCESS);
        // The value is written through a raw registry handle, bypassing AutostartKey, so its type
        // is one AutostartKey itself does not write.
        RegSetValueExW(key.Get(), L"KeyvaneOther", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    }
    EXPECT_TRUE(reg->ValueExists("KeyvaneOther"));
    // Removes the test value so later runs start without it.
    reg->DeleteValue("KeyvaneOther");
}

// Both calls come from one Win32System in one process and session, so the second must report the
// name as taken rather than fail.
TEST(Win32System, SecondLockInTheSameSessionFindsTheFirst) {
    Win32System system;
    std::string failure;
    // The test process is the first holder of the name, unless a program of the prefix runs.
    const System::Lock first = system.AcquireInstanceLock(failure);
    ASSERT_NE(first, System::Lock::Failed) << failure;
    EXPECT_EQ(system.AcquireInstanceLock(failure), System::Lock::AlreadyExists);
}

// The folder is created under the temp directory and removed at the end; its missing child is
// never created.
TEST(Win32System, FolderAccessIsGrantedForAFolderWeMadeAndRefusedForAMissingOne) {
    Win32System system;
    const fs::path dir = fs::temp_directory_path() / "keyvane-access-test";
    fs::create_directories(dir);
    EXPECT_TRUE(system.CanAccessFolder(Narrow(dir.wstring())));
    EXPECT_FALSE(system.CanAccessFolder(Narrow((dir / "missing").wstring())));
    // Cleanup runs only if no ASSERT stopped the test earlier.
    fs::remove_all(dir);
}

// The test binary is named win32_platform_test.exe. None of the returned arguments may contain
// that name, so the program name is not among them.
TEST(Win32System, ExePathIsThisProgramAndArgsDropTheProgramName) {
    Win32System system;
    const std::string exe = system.ExePath();
    EXPECT_TRUE(fs::exists(fs::path(Widen(exe))));
    EXPECT_EQ(fs::path(Widen(exe)).filename().wstring(), L"win32_platform_test.exe");
    EXPECT_EQ(system.PathSeparator(), '\\');
    for (const std::string& arg : system.Args()) EXPECT_EQ(arg.find("win32_platform_test"), std::string::npos);
}

TEST(Win32Locale, LowersTextAndDecodesTheAnsiCodePage) {
    Win32Locale locale;
    EXPECT_EQ(locale.Lower("/AUTO"), "/auto");
    EXPECT_EQ(locale.Lower("\xC3\x84Z"), "\xC3\xA4z");  // ÄZ -> äz
    EXPECT_FALSE(locale.DecimalSeparator().empty());
    // Two calls must agree, so the separator is stable for the process.
    EXPECT_EQ(locale.DecimalSeparator(), locale.DecimalSeparator());
    // Every byte of the system code page becomes valid UTF-8 of the same text.
    const std::string ascii = locale.AnsiToUtf8("Notepad, 1");
    EXPECT_EQ(ascii, "Notepad, 1");
    // A single byte above 0x7F is decoded through the ANSI code page; whatever character it maps
    // to, it widens back to exactly one UTF-16 unit.
    const std::string high = locale.AnsiToUtf8("\xE9");
    EXPECT_EQ(Widen(high).size(), 1u);
}

// A handle names an icon of the shell's system image list, which holds it for the process:
// no icon handle per row, nothing to release.
TEST(Win32IconSource, NamesTheShellsIconOfAnExistingFileAndNoneForAMissingOne) {
    Win32IconSource icons;
    Win32System system;
    // An existing file, this very executable, must yield a nonzero handle.
    const IconHandle icon = icons.Fetch(system.ExePath());
    ASSERT_NE(icon, 0u);
    SHFILEINFOW info{};
    // With SHGFI_SYSICONINDEX the call returns the system image list and stores the file's index
    // in iIcon, which is the reference the handle is checked against.
    const auto list = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(Widen(system.ExePath()).c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    ASSERT_NE(list, nullptr);
    // The handle must decode to the same system index the shell reports for the file.
    EXPECT_EQ(Win32IconSource::SystemIndex(icon), info.iIcon);
    // Drawing the icon from the list proves the index is real; the scoped wrapper destroys only
    // this drawn copy, not the list's icon.
    const win::ScopedIcon drawn(ImageList_GetIcon(list, Win32IconSource::SystemIndex(icon), ILD_TRANSPARENT));
    EXPECT_NE(drawn.Get(), nullptr);
    // Release must accept a handle even though there is nothing to free.
    icons.Release(icon);
    // A missing file and an empty path both give the null handle 0.
    EXPECT_EQ(icons.Fetch("C:\\no\\such\\file.exe"), 0u);
    EXPECT_EQ(icons.Fetch(""), 0u);
}

// What stands in the list's place is read only when it is a file on a disk: a pipe with no
// writer must not hold the program up.
TEST(Win32Files, AReadNeverWaitsAndTakesOnlyAFileOnADisk) {
    // The server end of a named pipe with no writer: a naive read through the client end would
    // wait forever for data.
    const win::ScopedHandle pipe(
        CreateNamedPipeW(L"\\\\.\\pipe\\keyvane-read-test", PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr));
    ASSERT_NE(pipe.Get(), INVALID_HANDLE_VALUE);
    // Both the pipe and the NUL device are openable paths that are not files on a disk.
    for (const std::string path : {"\\\\.\\pipe\\keyvane-read-test", "NUL"}) {
        Win32FileOps files;
        // Closing the pipe's server end ends a read that waits.
        const FileResult read = test::ReadOrRelease(files, path, [&] { DisconnectNamedPipe(pipe.Get()); });
        EXPECT_FALSE(read.ok) << path;
        // The refusal must come from the file-type check, not from some other failure.
        EXPECT_EQ(read.reason, kNotRegularFile) << path;
    }
}

// Returns the string SID of the current process's user for "me"; any other text is passed through
// unchanged as a string SID. The token's TokenUser data is read into a 256-byte buffer.
std::wstring Sid(const std::string& which) {
    if (which != "me") return Widen(which);
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    BYTE buffer[256];
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    win::ScopedLocal<wchar_t> text;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, text.Out());
    return text.Get();
}

// The DACL of a file as SDDL, as the system reports it.
std::wstring DaclOf(const std::wstring& path) {
    win::ScopedLocal<void> sd;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, sd.Out()) != ERROR_SUCCESS) {
        return L"<none>";
    }
    win::ScopedLocal<wchar_t> text;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(sd.Get(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                         text.Out(), nullptr);
    return text.Get();
}

// A save keeps the list's DACL: a private one stays private, one that lets Everyone write
// stays so (Wine keeps no ACLs but maps them to the file's mode, where the latter shows).
TEST(Win32Files, ASaveKeepsTheListsDacl) {
    test::TempDir dir;
    Win32FileOps files;
    const std::string path = dir.Write("shortcut.list", "old");
    const std::wstring me = Sid("me");
    // The first DACL is private to the user and SYSTEM; the second also gives Everyone (WD) full
    // access.
    for (const std::wstring& sddl :
         {L"D:P(A;;FA;;;" + me + L")(A;;FA;;;SY)", L"D:P(A;;FA;;;" + me + L")(A;;FA;;;WD)"}) {
        win::ScopedLocal<void> sd;
        ASSERT_TRUE(
            ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, sd.Out(), nullptr));
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        GetSecurityDescriptorDacl(sd.Get(), &present, &dacl, &defaulted);
        // PROTECTED_DACL_SECURITY_INFORMATION blocks inherited entries from the temp folder, so
        // the file carries just the entries of the SDDL.
        ASSERT_EQ(SetNamedSecurityInfoW(Widen(path).data(), SE_FILE_OBJECT,
                                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, dacl, nullptr),
                  static_cast<DWORD>(ERROR_SUCCESS));
        // The reference is read back after setting it, so any normalising the system does appears
        // on both sides of the comparison.
        const std::wstring before = DaclOf(Widen(path));
        test::SaveListBytes("new", path, files);
        EXPECT_EQ(dir.Read("shortcut.list"), "new");
        EXPECT_EQ(DaclOf(Widen(path)), before) << Narrow(sddl);
    }
}

// While it is written, the new list lets the user alone in (and SYSTEM, which Wine always
// shows); it takes the list's DACL as it takes the list's place. Under Wine, where a DACL is
// the file's mode, a list that everyone may read shows whether others may open the new one.
TEST(Win32Files, TheNewListIsPrivateUntilItTakesTheListsPlace) {
    test::TempDir dir;
    Win32FileOps files;
    const std::string path = dir.Write("shortcut.list", "old");
    const std::wstring me = Sid("me");
    win::ScopedLocal<void> sd;
    // Owner full access plus Everyone read, so a leak of the list's DACL onto the file being
    // written would show as a WD entry.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW((L"D:P(A;;FA;;;" + me + L")(A;;FR;;;WD)").c_str(),
                                                                     SDDL_REVISION_1, sd.Out(), nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(sd.Get(), &present, &dacl, &defaulted);
    ASSERT_EQ(SetNamedSecurityInfoW(Widen(path).data(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    dacl, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    const std::wstring before = DaclOf(Widen(path));
    // Without the WD entry in the reference, the absence checks below would prove nothing.
    ASSERT_NE(before.find(L";WD)"), std::wstring::npos) << Narrow(before);

    std::unique_ptr<TempFile> temp;
    ASSERT_TRUE(files.CreateTemp(path, temp).ok);
    ASSERT_TRUE(temp->Write("new").ok && temp->Flush().ok && temp->Close().ok);
    std::string written;
    // The temporary file is the only other name in the directory, so whatever is not shortcut.list
    // is the one being written.
    for (const std::string& name : dir.Names()) {
        if (name != "shortcut.list") written = dir.Path(name);
    }
    ASSERT_FALSE(written.empty());
    const std::wstring writing = DaclOf(Widen(written));
    // Everyone, built-in Users and Authenticated Users must each be absent while the file is
    // written.
    for (const wchar_t* ace : {L";WD)", L";BU)", L";AU)"}) {
        EXPECT_EQ(writing.find(ace), std::wstring::npos)
            << "others may open the list being written: " << Narrow(writing);
    }
    EXPECT_NE(writing.find(me), std::wstring::npos) << Narrow(writing);
    // Commit moves the written file into the list's place, after which the list must carry its
    // earlier DACL again.
    ASSERT_TRUE(temp->Commit().ok);
    EXPECT_EQ(dir.Read("shortcut.list"), "new");
    EXPECT_EQ(DaclOf(Widen(path)), before);
}

// Who else may change the list, judged from descriptors made of SDDL: writers and owners
// other than the user, Administrators, SYSTEM and TrustedInstaller.
TEST(Win32ListRights, WritersAndOwnersOtherThanTheUserAndTheAdministratorsAreFound) {
    const std::wstring me = Sid("me");
    win::ScopedLocal<void> meSid;
    ConvertStringSidToSidW(me.c_str(), meSid.Out());
    // The SID that the case table's "TrustedInstaller owns it" entry uses as owner and writer.
    const std::wstring ti = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
    using Kind = RightsFinding::Kind;
    // Each case gives a descriptor, whether it is judged as a folder, and the exact findings
    // expected; an empty list means nothing is reported. For example, a deny of FA for Everyone
    // placed before an allow blocks every right, but a deny of only FW still leaves the allowed
    // rights outside FW, so Everyone is reported.
    const struct {
        const char* what;
        std::wstring sddl;
        bool folder;
        std::vector<std::pair<Kind, std::string>> found;  // kind, and the account's SID
    } cases[] = {
        {"hers, the administrators' and the system's",
         L"O:" + me + L"D:(A;;FA;;;" + me + L")(A;;FA;;;BA)(A;;FA;;;SY)",
         false,
         {}},
        {"Users may read", L"O:BAD:(A;;FA;;;BA)(A;;FR;;;BU)(A;;0x1200a9;;;WD)", false, {}},
        {"TrustedInstaller owns it", L"O:" + ti + L"D:(A;;FA;;;" + ti + L")(A;;FR;;;BU)", false, {}},
        {"Everyone may write", L"O:" + me + L"D:(A;;FA;;;" + me + L")(A;;FW;;;WD)", false, {{Kind::File, "S-1-1-0"}}},
        {"Authenticated Users may modify", L"O:BAD:(A;;0x1301bf;;;AU)", false, {{Kind::File, "S-1-5-11"}}},
        {"INTERACTIVE may delete", L"O:BAD:(A;;SD;;;IU)", false, {{Kind::File, "S-1-5-4"}}},
        {"Guests may change its rights", L"O:BAD:(A;;WD;;;BG)", false, {{Kind::File, "S-1-5-32-546"}}},
        {"Users may take it", L"O:BAD:(A;;WO;;;BU)", false, {{Kind::File, "S-1-5-32-545"}}},
        {"Users may add files to the folder", L"O:BAD:(A;;0x2;;;BU)", true, {{Kind::Folder, "S-1-5-32-545"}}},
        {"Users may delete files in the folder", L"O:BAD:(A;;0x40;;;BU)", true, {{Kind::Folder, "S-1-5-32-545"}}},
        {"Users may only list the folder", L"O:BAD:(A;;0x1200a9;;;BU)", true, {}},
        {"handed down only, not on the folder itself", L"O:BAD:(A;OICIIO;FA;;;BU)", true, {}},
        {"denied first, then allowed", L"O:BAD:(D;;FA;;;WD)(A;;FA;;;WD)", false, {}},
        {"denied writing, allowed deleting", L"O:BAD:(D;;FW;;;WD)(A;;FA;;;WD)", false, {{Kind::File, "S-1-1-0"}}},
        {"owned by Users", L"O:BUD:(A;;FA;;;BA)", false, {{Kind::Owner, "S-1-5-32-545"}}},
    };
    for (const auto& c : cases) {
        win::ScopedLocal<void> sd;
        ASSERT_TRUE(
            ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl.c_str(), SDDL_REVISION_1, sd.Out(), nullptr))
            << c.what;
        std::vector<RightsFinding> want;
        // Expected findings name the account as "domain\name", as the bare name when the domain is
        // empty, or as the SID text when the lookup fails.
        for (const auto& [kind, sidText] : c.found) {
            win::ScopedLocal<void> sid;
            ConvertStringSidToSidW(Widen(sidText).c_str(), sid.Out());
            wchar_t name[256], domain[256];
            DWORD nameSize = 256, domainSize = 256;
            SID_NAME_USE use{};
            std::string who = sidText;
            if (LookupAccountSidW(nullptr, sid.Get(), name, &nameSize, domain, &domainSize, &use)) {
                who = Narrow(domain[0] != L'\0' ? std::wstring(domain) + L"\\" + name : std::wstring(name));
            }
            want.push_back({kind, "C:\\K", who, false});
        }
        // The whole vector is compared, so the kind, order, path, account text and final flag of
        // each finding must all match.
        EXPECT_EQ(JudgeSecurity(sd.Get(), c.folder, meSid.Get(), "C:\\K"), want) << c.what;
    }
    // No DACL at all: everyone may do everything.
    SECURITY_DESCRIPTOR open{};
    InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
    // Present but null DACL: no entries restrict anyone, so exactly one File finding is expected.
    SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE);
    const std::vector<RightsFinding> found = JudgeSecurity(&open, false, meSid.Get(), "C:\\K");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, Kind::File);
}

TEST(Win32FileDialogFilter, BecomesTheDoubleNullForm) {
    // Each '|' becomes a null and a second null ends the list. The length 21 must be given
    // explicitly: 15 characters of label, a null, 3 of pattern, a null and the final null.
    EXPECT_EQ(win::FilterToWin32("All files (*.*)|*.*"), std::wstring(L"All files (*.*)\0*.*\0\0", 21));
    // An empty filter gives an empty string, not a lone double null.
    EXPECT_TRUE(win::FilterToWin32("").empty());
}

}  // namespace
}  // namespace keyvane
