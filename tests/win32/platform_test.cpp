// The Win32 services against the real system (under Wine in this build's tests).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

std::wstring RunData(const wchar_t* name, DWORD& type, DWORD& bytes) {
    win::ScopedKey key;
    std::wstring data(512, L'\0');
    bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    type = REG_NONE;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_READ,
                      key.Out()) != ERROR_SUCCESS) {
        return L"<no key>";
    }
    const LONG r = RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes);
    if (r != ERROR_SUCCESS) return L"<no value>";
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
    reg->DeleteValue("KeyvaneTest");
    EXPECT_FALSE(reg->ValueExists("KeyvaneTest"));
    ASSERT_TRUE(reg->WriteRunEntry("KeyvaneTest", "C:\\Program Files\\K v\\keyvane.exe").ok);
    EXPECT_TRUE(reg->ValueExists("KeyvaneTest"));
    reg.reset();

    DWORD type = 0, bytes = 0;
    const std::wstring data = RunData(name, type, bytes);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(data, std::wstring(L"\"C:\\Program Files\\K v\\keyvane.exe\" /auto") + L'\0');

    reg = autostart.Open();
    ASSERT_TRUE(reg);
    reg->DeleteValue("KeyvaneTest");
    reg->DeleteValue("KeyvaneTest");
    EXPECT_FALSE(reg->ValueExists("KeyvaneTest"));
    reg.reset();
    EXPECT_EQ(RunData(name, type, bytes), L"<no value>");
}

TEST(Win32Autostart, AnyValueOfThatNameCountsAsOn) {
    const std::unique_ptr<AutostartKey> reg = Win32Autostart().Open();
    ASSERT_TRUE(reg);
    const DWORD number = 7;
    {
        win::ScopedKey key;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                                KEY_SET_VALUE, key.Out()),
                  ERROR_SUCCESS);
        RegSetValueExW(key.Get(), L"KeyvaneOther", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    }
    EXPECT_TRUE(reg->ValueExists("KeyvaneOther"));
    reg->DeleteValue("KeyvaneOther");
}

TEST(Win32System, SecondLockInTheSameSessionFindsTheFirst) {
    Win32System system;
    std::string failure;
    // The test process is the first holder of the name, unless a program of the prefix runs.
    const System::Lock first = system.AcquireInstanceLock(failure);
    ASSERT_NE(first, System::Lock::Failed) << failure;
    EXPECT_EQ(system.AcquireInstanceLock(failure), System::Lock::AlreadyExists);
}

TEST(Win32System, FolderAccessIsGrantedForAFolderWeMadeAndRefusedForAMissingOne) {
    Win32System system;
    const fs::path dir = fs::temp_directory_path() / "keyvane-access-test";
    fs::create_directories(dir);
    EXPECT_TRUE(system.CanAccessFolder(Narrow(dir.wstring())));
    EXPECT_FALSE(system.CanAccessFolder(Narrow((dir / "missing").wstring())));
    fs::remove_all(dir);
}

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
    EXPECT_EQ(locale.DecimalSeparator(), locale.DecimalSeparator());
    // Every byte of the system code page becomes valid UTF-8 of the same text.
    const std::string ascii = locale.AnsiToUtf8("Notepad, 1");
    EXPECT_EQ(ascii, "Notepad, 1");
    const std::string high = locale.AnsiToUtf8("\xE9");
    EXPECT_EQ(Widen(high).size(), 1u);
}

// A handle names an icon of the shell's system image list, which holds it for the process:
// no icon handle per row, nothing to release.
TEST(Win32IconSource, NamesTheShellsIconOfAnExistingFileAndNoneForAMissingOne) {
    Win32IconSource icons;
    Win32System system;
    const IconHandle icon = icons.Fetch(system.ExePath());
    ASSERT_NE(icon, 0u);
    SHFILEINFOW info{};
    const auto list = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(Widen(system.ExePath()).c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Win32IconSource::SystemIndex(icon), info.iIcon);
    const win::ScopedIcon drawn(ImageList_GetIcon(list, Win32IconSource::SystemIndex(icon), ILD_TRANSPARENT));
    EXPECT_NE(drawn.Get(), nullptr);
    icons.Release(icon);
    EXPECT_EQ(icons.Fetch("C:\\no\\such\\file.exe"), 0u);
    EXPECT_EQ(icons.Fetch(""), 0u);
}

TEST(Win32FileDialogFilter, BecomesTheDoubleNullForm) {
    EXPECT_EQ(win::FilterToWin32("All files (*.*)|*.*"), std::wstring(L"All files (*.*)\0*.*\0\0", 21));
    EXPECT_TRUE(win::FilterToWin32("").empty());
}

}  // namespace
}  // namespace keyvane
