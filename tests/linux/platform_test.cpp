// The Linux platform pieces that need no display: key mapping, the autostart entry, the
// launch argv and spawning, and the single-instance lock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "fakes.h"
#include "platform/linux/autostart.h"
#include "platform/linux/keymap.h"
#include "platform/linux/shell.h"
#include "platform/linux/system.h"

namespace keyvane {
namespace {

using test::TempDir;

// A small server mapping, two keysyms per keycode, with the quirks that matter: Super_L on
// two keycodes, the keypad's 1 apart from the main block's, letters in both cases.
KeyboardMapping SampleMapping() {
    KeyboardMapping m;
    m.minKeycode = 8;
    m.perKeycode = 2;
    m.syms.assign(2 * (255 - 8 + 1), 0);
    auto put = [&](int keycode, KeySymValue a, KeySymValue b = 0) {
        m.syms[static_cast<size_t>(keycode - 8) * 2] = a;
        m.syms[static_cast<size_t>(keycode - 8) * 2 + 1] = b;
    };
    put(50, XK_Shift_L);
    put(62, XK_Shift_R);
    put(37, XK_Control_L);
    put(105, XK_Control_R);
    put(64, XK_Alt_L, XK_Meta_L);
    put(108, XK_Alt_R, XK_Meta_R);
    put(133, XK_Super_L);
    put(206, 0, XK_Super_L);
    put(134, XK_Super_R);
    put(38, XK_a, XK_A);
    put(10, XK_1, XK_exclam);
    put(87, XK_KP_End, XK_KP_1);
    put(67, XK_F1);
    put(96, XK_F12);
    return m;
}

TEST(KeyMapping, VirtualKeysFindEveryKeycodeOfTheirKeysym) {
    KeycodeTable table;
    table.Build(SampleMapping());
    const struct {
        int vk;
        std::vector<std::uint8_t> keycodes;
    } cases[] = {
        {0x10, {50, 62}},    // VK_SHIFT: either Shift
        {0xA2, {37}},        // VK_LCONTROL: the left one only
        {0xA4, {64}},        // VK_LMENU
        {0x5B, {133, 206}},  // VK_LWIN, on two keycodes
        {'1', {10}},         // the main block's digit, never the keypad's
        {'A', {38}},
        {0x70, {67}},
        {0x7B, {96}},
        {0x61, {}},  // VK_NUMPAD1 is never asked for
        {0, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(table.codes[c.vk], c.keycodes) << "vk " << c.vk;
}

TEST(KeyMapping, KeyIsDownWhenAnyOfItsKeycodesIs) {
    KeycodeTable table;
    table.Build(SampleMapping());
    char keymap[32] = {};
    auto press = [&](int keycode) { keymap[keycode >> 3] |= static_cast<char>(1 << (keycode & 7)); };
    press(62);   // right Shift
    press(105);  // right Ctrl
    press(206);  // the second Super_L
    EXPECT_TRUE(table.IsDown(0x10, keymap));
    EXPECT_FALSE(table.IsDown(0xA2, keymap)) << "right Ctrl must not count as left Ctrl";
    EXPECT_TRUE(table.IsDown(0x5B, keymap));
    EXPECT_FALSE(table.IsDown('A', keymap));
    EXPECT_FALSE(table.IsDown(0, keymap));
    EXPECT_FALSE(table.IsDown(300, keymap));
}

TEST(Autostart, ExecArgumentIsQuotedThenEscapedAsAString) {
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/opt/kv/keyvane", R"("/opt/kv/keyvane")"},       {"/home/a b/keyvane", R"("/home/a b/keyvane")"},
        {"/x/$HOME/`id`/k", R"("/x/\\$HOME/\\`id\\`/k")"}, {"/x/a\"b/k", R"("/x/a\\"b/k")"},
        {"/x/back\\slash/k", R"("/x/back\\\\slash/k")"},   {"/x/100%/k", R"("/x/100%%/k")"},
    };
    for (const auto& c : cases) EXPECT_EQ(QuoteExecArgument(c.path), c.exec) << c.path;
}

TEST(Autostart, FolderFollowsTheBaseDirectoryRules) {
    EXPECT_EQ(AutostartFolder("/cfg", "/home/u"), "/cfg/autostart");
    EXPECT_EQ(AutostartFolder(nullptr, "/home/u"), "/home/u/.config/autostart");
    EXPECT_EQ(AutostartFolder("", "/home/u"), "/home/u/.config/autostart");
    EXPECT_EQ(AutostartFolder("relative", "/home/u"), "/home/u/.config/autostart");
}

TEST(Autostart, EntryIsWrittenFoundAndDeleted) {
    TempDir dir;
    DesktopAutostart autostart(dir.Path("config/autostart"));
    const std::unique_ptr<AutostartKey> key = autostart.Open();
    ASSERT_TRUE(key) << "Open creates the missing folders";
    EXPECT_FALSE(key->ValueExists("Keyvane"));
    ASSERT_TRUE(key->WriteRunEntry("Keyvane", "/opt/my tools/keyvane"));
    EXPECT_TRUE(key->ValueExists("Keyvane"));
    std::ifstream in(dir.Path("config/autostart/Keyvane.desktop"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=\"/opt/my tools/keyvane\" /auto\n"), std::string::npos) << text;
    key->DeleteValue("Keyvane");
    EXPECT_FALSE(key->ValueExists("Keyvane"));
    key->DeleteValue("Keyvane");  // nothing there: nothing happens
}

TEST(Autostart, RefusedWriteReportsFalseAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::unique_ptr<AutostartKey> key = DesktopAutostart(dir.Path()).Open();
    ASSERT_TRUE(key);
    ASSERT_EQ(mkdir(dir.Path("Keyvane.desktop").c_str(), 0700), 0);  // cannot be replaced by a file
    EXPECT_FALSE(key->WriteRunEntry("Keyvane", "/opt/keyvane"));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"Keyvane.desktop"});

    dir.Write("file", "");
    DesktopAutostart blocked(dir.Path("file/autostart"));
    EXPECT_FALSE(blocked.Open()) << "a file where the folder should be";
}

TEST(Launch, ExecutablesGetWindowsSplitParametersAndOthersGoToXdgOpen) {
    const struct {
        const char* params;
        std::vector<std::string> argv;
    } cases[] = {
        {"", {"/bin/tool"}},
        {R"(a "b c" semi;colon $(rm -rf ~) 'q' "d\"e" back\\slash)",
         {"/bin/tool", "a", "b c", "semi;colon", "$(rm", "-rf", "~)", "'q'", "d\"e", "back\\\\slash"}},
        {R"("" x)", {"/bin/tool", "", "x"}},
    };
    for (const auto& c : cases) EXPECT_EQ(LaunchArgv("/bin/tool", c.params, true), c.argv) << c.params;
    EXPECT_EQ(LaunchArgv("/home/u/notes.txt", "ignored", false),
              (std::vector<std::string>{"xdg-open", "/home/u/notes.txt"}));
}

TEST(Launch, OnlyRegularExecutableFilesAreStartedDirectly) {
    TempDir dir;
    const std::string doc = dir.Write("doc.txt", "text");
    const std::string tool = dir.Write("tool", "#!/bin/sh\n");
    chmod(tool.c_str(), 0755);
    EXPECT_TRUE(IsExecutableFile(tool));
    EXPECT_FALSE(IsExecutableFile(doc));
    EXPECT_FALSE(IsExecutableFile(dir.Path()));
    EXPECT_FALSE(IsExecutableFile(dir.Path("missing")));
    EXPECT_FALSE(IsExecutableFile(""));
}

std::string ReadWhenComplete(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!text.empty() && text.back() == '\n' && text.find("end\n") != std::string::npos) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

bool GoneOrNotZombie(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        const size_t close = line.rfind(')');
        if (close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(Launch, SpawnedProgramGetsItsArgvVerbatimItsOwnSessionAndIsReaped) {
    InstallChildReaper();
    TempDir dir;
    const std::string out = dir.Path("out");
    // The script reports what it received; $(...) inside an argument must stay text.
    const std::string script =
        "printf '%s\\n' \"$@\" > \"$OUT\"; echo \"sid=$(cut -d' ' -f6 /proc/$$/stat) pid=$$ cwd=$PWD\" >> \"$OUT\";"
        " echo end >> \"$OUT\"";
    setenv("OUT", out.c_str(), 1);
    const pid_t pid = SpawnDetached({"/bin/sh", "-c", script, "sh", "a b", "$(touch pwned)", "q\"uote"}, false);
    ASSERT_GT(pid, 0);
    const std::string text = ReadWhenComplete(out);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(text, "a b\n$(touch pwned)\nq\"uote\nsid=" + std::to_string(pid) + " pid=" + std::to_string(pid) +
                        " cwd=" + cwd + "\nend\n");
    EXPECT_TRUE(GoneOrNotZombie(pid)) << "the ended child was left a zombie";
    EXPECT_EQ(SpawnDetached({dir.Path("missing")}, false), -1);
}

TEST(ListFolder, InstalledBuildsMakeTheirFolderInTheConfigurationFolder) {
    EXPECT_EQ(UserListFolder("/cfg", "/home/u"), "/cfg/keyvane");
    EXPECT_EQ(UserListFolder("relative", "/home/u"), "/home/u/.config/keyvane");

    TempDir dir;
    PosixSystem portable(0, nullptr);
    EXPECT_EQ(portable.ListFolder(), "") << "a portable build keeps the list beside the program";

    const std::string folder = UserListFolder(dir.Path("config").c_str(), nullptr);
    PosixSystem installed(0, nullptr, folder);
    EXPECT_EQ(installed.ListFolder(), folder);
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0) << "made with its missing parents on first start";
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(installed.CanAccessFolder(folder));

    dir.Write("file", "");
    PosixSystem blocked(0, nullptr, dir.Path("file/keyvane"));
    EXPECT_EQ(blocked.ListFolder(), dir.Path("file/keyvane")) << "named all the same, for the access message";
    EXPECT_FALSE(blocked.CanAccessFolder(blocked.ListFolder()));
}

TEST(InstanceLock, PathIsTheRuntimeFolderOrAPerUserFileInTmp) {
    TempDir dir;
    EXPECT_EQ(InstanceLockPath(dir.Path().c_str(), 1000), dir.Path() + "/Keyvane.lock");
    EXPECT_EQ(InstanceLockPath(nullptr, 1000), "/tmp/keyvane-1000.lock");
    EXPECT_EQ(InstanceLockPath("relative", 7), "/tmp/keyvane-7.lock");
    EXPECT_EQ(InstanceLockPath(dir.Path("missing").c_str(), 7), "/tmp/keyvane-7.lock");
}

TEST(InstanceLock, SecondHolderFindsItTakenUntilTheFirstGoes) {
    TempDir dir;
    const std::string path = dir.Path("Keyvane.lock");
    unsigned long error = 0;
    UniqueFd first, second;
    ASSERT_EQ(LockFile(path, error, first), System::Lock::Created);
    EXPECT_EQ(LockFile(path, error, second), System::Lock::AlreadyExists);
    EXPECT_FALSE(second) << "a refused lock keeps no descriptor";
    first.Reset();
    EXPECT_EQ(LockFile(path, error, second), System::Lock::Created);
}

TEST(InstanceLock, FileOfAnotherUserOrALinkIsRefusedWithAnErrorNumber) {
    TempDir dir;
    unsigned long error = 0;
    UniqueFd fd;
    ASSERT_EQ(symlink(dir.Path("elsewhere").c_str(), dir.Path("link.lock").c_str()), 0);
    EXPECT_EQ(LockFile(dir.Path("link.lock"), error, fd), System::Lock::Failed);
    EXPECT_NE(error, 0u);
    if (geteuid() != 0) GTEST_SKIP() << "handing a file to another user needs root";
    const std::string theirs = dir.Write("theirs.lock", "");
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    error = 0;
    EXPECT_EQ(LockFile(theirs, error, fd), System::Lock::Failed);
    EXPECT_EQ(error, static_cast<unsigned long>(EACCES));
}

TEST(PosixSystemTest, ArgsExePathAndFolderAccess) {
    char prog[] = "/opt/keyvane/keyvane", auto_[] = "/auto";
    char* argv[] = {prog, auto_, nullptr};
    PosixSystem system(2, argv);
    EXPECT_EQ(system.Args(), std::vector<std::string>{"/auto"});
    EXPECT_EQ(system.PathSeparator(), '/');
    const std::string exe = system.ExePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe[0], '/');
    TempDir dir;
    EXPECT_TRUE(system.CanAccessFolder(dir.Path()));
    EXPECT_FALSE(system.CanAccessFolder(dir.Path("missing")));
}

}  // namespace
}  // namespace keyvane
