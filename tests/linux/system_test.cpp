// The system: the list's folder of an installed build, the single-instance lock, the program's
// own path as it is replaced or removed while it runs, its arguments and the folder check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fakes.h"
#include "platform/linux/system.h"
#include "platform/linux/unique_fd.h"
#include "scoped_env.h"

namespace keyvane {
namespace {

using test::TempDir;

// Tests the Linux system layer: where the list folder and the single-instance lock live, how the
// lock refuses folders and files that others could touch, how the program finds its own path after
// the file is replaced or removed, and how arguments are read. PosixSystem takes argc, argv and an
// optional list folder that it creates. The free functions UserListFolder, InstanceLockFolder and
// TakeInstanceLock are checked directly with chosen environment values, while ScopedEnv and a
// helper binary check the behaviour end to end. Permission checks run with exact modes, and cases
// that hand files to another uid run only as root.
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

// Each folder is created and then chmod'ed, because mkdir's mode is reduced by the umask while
// chmod sets the exact mode under test.
TEST(InstanceLock, FolderIsAPrivateRuntimeFolderElseOneInTheUsersStateFolder) {
    TempDir dir;
    const std::string runtime = dir.Path("runtime"), open = dir.Path("open"), shared = dir.Path("shared");
    for (const auto& [folder, mode] : {std::pair{runtime, 0700}, {open, 0777}, {shared, 0770}}) {
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chmod(folder.c_str(), static_cast<mode_t>(mode)), 0);
    }
    // A runtime folder is used only when it is absolute, exists, and is writable by nobody but its
    // owner. Otherwise the lock goes to an absolute XDG_STATE_HOME plus "keyvane", then to
    // HOME/.local/state/keyvane, and to "" when HOME is missing or relative.
    const struct {
        const char *runtimeDir, *stateHome, *home;
        std::string folder;
    } cases[] = {
        {runtime.c_str(), "/st", "/home/u", runtime},
        {nullptr, "/st", "/home/u", "/st/keyvane"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/state/keyvane"},
        {"relative", "", "/home/u", "/home/u/.local/state/keyvane"},
        {dir.Path("missing").c_str(), "relative", "/home/u", "/home/u/.local/state/keyvane"},
        {open.c_str(), nullptr, "/home/u", "/home/u/.local/state/keyvane"},    // others may write it
        {shared.c_str(), nullptr, "/home/u", "/home/u/.local/state/keyvane"},  // so may its group
        {nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, "relative", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InstanceLockFolder(c.runtimeDir, c.stateHome, c.home), c.folder)
            << (c.runtimeDir ? c.runtimeDir : "-") << " " << (c.stateHome ? c.stateHome : "-");
    }
    if (geteuid() != 0) return;  // handing a folder to another user needs root
    // Once the private runtime folder belongs to another uid, it is rejected even with mode 0700.
    ASSERT_EQ(chown(runtime.c_str(), 65534, 65534), 0);
    EXPECT_EQ(InstanceLockFolder(runtime.c_str(), nullptr, "/home/u"), "/home/u/.local/state/keyvane");
}

TEST(InstanceLock, SecondHolderFindsItTakenUntilTheFirstGoes) {
    TempDir dir;
    const std::string folder = dir.Path("state/keyvane");
    std::string failure;
    UniqueFd first, second;
    ASSERT_EQ(TakeInstanceLock(folder, failure, first), System::Lock::Created) << failure;
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "a folder it makes is private";
    // The lock is held through the first descriptor: a second take in the same process is refused
    // until Reset closes the first, and then it succeeds.
    EXPECT_EQ(TakeInstanceLock(folder, failure, second), System::Lock::AlreadyExists);
    EXPECT_FALSE(second) << "a refused lock keeps no descriptor";
    first.Reset();
    EXPECT_EQ(TakeInstanceLock(folder, failure, second), System::Lock::Created);
}

// Every refusal says where and why in words; none takes a lock that another user could hold.
TEST(InstanceLock, AFolderOrFileThatIsNotTheUsersAloneIsRefusedInWords) {
    const bool root = geteuid() == 0;
    const struct {
        const char* setUp;
        const char* why;
        bool needsRoot;
    } cases[] = {
        {"folder 0777", "other users may write its folder", false},
        {"folder 0730", "other users may write its folder", false},
        {"link", "Too many levels of symbolic links (40)", false},
        {"fifo", "it is not a regular file", false},
        {"no folder", "Not a directory (20)", false},
        {"their folder", "its folder belongs to another user", true},
        {"their file", "it belongs to another user", true},
    };
    // Each case uses a fresh directory, so the setups do not interact. The expected reason is
    // either the code's own wording or the system error text followed by its errno.
    for (const auto& c : cases) {
        if (c.needsRoot && !root) continue;  // handing a file to another user needs root
        TempDir dir;
        std::string folder = dir.Path("lock");
        const std::string setUp = c.setUp, file = folder + "/Keyvane.lock";
        if (setUp == "no folder") {
            // The lock folder is placed under a regular file, so it cannot exist; this gives
            // ENOTDIR.
            folder = dir.Write("file", "") + "/lock";
        } else {
            ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        }
        int made = 0;
        if (setUp == "folder 0777") made = chmod(folder.c_str(), 0777);
        if (setUp == "folder 0730") made = chmod(folder.c_str(), 0730);
        // A symlink at the lock file's name is refused with the loop error rather than followed to
        // its target.
        if (setUp == "link") made = symlink(dir.Path("elsewhere").c_str(), file.c_str());
        if (setUp == "fifo") made = mkfifo(file.c_str(), 0600);
        if (setUp == "their folder") made = chown(folder.c_str(), 65534, 65534);
        if (setUp == "their file") made = chown(dir.Write("lock/Keyvane.lock", "").c_str(), 65534, 65534);
        ASSERT_EQ(made, 0) << setUp;
        std::string failure;
        UniqueFd fd;
        EXPECT_EQ(TakeInstanceLock(folder, failure, fd), System::Lock::Failed) << setUp;
        EXPECT_FALSE(fd);
        EXPECT_EQ(failure, "Keyvane could not take its single-instance lock at " + folder + "/Keyvane.lock: " + c.why +
                               ". It runs without it: a second Keyvane could start.");
    }
    std::string failure;
    UniqueFd fd;
    // An empty folder means no private folder was found, and the message blames HOME.
    EXPECT_EQ(TakeInstanceLock("", failure, fd), System::Lock::Failed);
    EXPECT_EQ(failure,
              "Keyvane could not take its single-instance lock: no folder of the user's own is known (HOME is not an "
              "absolute path). It runs without it: a second Keyvane could start.");
}

// Without a runtime folder (a session that does not make one, su, ssh without a login
// manager) the lock goes to a folder of the user's own, never to a shared one such as /tmp.
TEST(InstanceLock, WithoutARuntimeFolderTheLockIsInAPrivateFolderOfTheUsersOwn) {
    TempDir dir;
    const std::string home = dir.Path("home");
    // With both XDG variables unset, the lock falls back to HOME; two PosixSystem objects in one
    // process stand in for two instances.
    test::ScopedEnv env({{"XDG_RUNTIME_DIR", nullptr}, {"XDG_STATE_HOME", nullptr}, {"HOME", home.c_str()}});
    PosixSystem first(0, nullptr), second(0, nullptr);
    std::string failure;
    ASSERT_EQ(first.AcquireInstanceLock(failure), System::Lock::Created) << failure;
    EXPECT_EQ(second.AcquireInstanceLock(failure), System::Lock::AlreadyExists);
    struct stat st {};
    EXPECT_EQ(stat((home + "/.local/state/keyvane/Keyvane.lock").c_str(), &st), 0)
        << "the lock is not in the user's state folder";
    ASSERT_EQ(stat((home + "/.local/state/keyvane").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Runs a shell command and returns everything it writes to stdout, or an empty string if popen
// fails. The exit status is ignored.
std::string Output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

// The program file replaced (an upgrade renames the new file over it) or removed while the
// program runs: /proc/self/exe then reads "<path> (deleted)", which no entry may name.
TEST(ProgramPath, AFileReplacedOrRemovedWhileRunningNeverNamesItselfDeleted) {
    const struct {
        const char* order;
        const char* change;
        const char* file;
        bool written;
    } cases[] = {
        {"start-then", "replace", "keyvane", true},         // upgraded after the start
        {"then-start", "replace", "keyvane", true},         // upgraded before the path was read
        {"start-then", "remove", "keyvane", false},         // removed after the start
        {"then-start", "remove", "keyvane", false},         // removed before the path was read
        {"start-then", "none", "keyvane (deleted)", true},  // a file that is named so
    };
    // Each case copies the probe binary into a folder whose name has a space, so it runs from its
    // own copy. The probe changes or removes that file before or after reading its own path,
    // prints that path on its first line, and then tries to rewrite the autostart entry.
    for (const auto& c : cases) {
        TempDir dir;
        const std::string what = std::string(c.order) + " " + c.change + " " + c.file;
        std::filesystem::create_directory(dir.Path("my tools"));
        std::filesystem::create_directory(dir.Path("autostart"));
        const std::string program = dir.Path("my tools") + "/" + c.file;
        const std::string replacement = dir.Path("my tools") + "/keyvane.new";
        std::filesystem::copy_file(KEYVANE_EXE_PATH_PROBE, program);
        std::filesystem::copy_file(KEYVANE_EXE_PATH_PROBE, replacement);
        const std::string before = "[Desktop Entry]\nExec=/elsewhere/keyvane /auto\n";
        dir.Write("autostart/Keyvane.desktop", before);
        // Paths are wrapped in single quotes for the shell because "my tools" contains a space.
        const std::string out = Output("'" + program + "' " + c.order + " " + c.change + " '" + replacement + "' '" +
                                       dir.Path("autostart") + "'");
        // The first line must be the program path exactly, without any " (deleted)" suffix, even
        // when the file is really named "keyvane (deleted)".
        EXPECT_EQ(out.substr(0, out.find('\n')), program) << what;
        const std::string entry = dir.Read("autostart/Keyvane.desktop");
        if (c.written) {
            EXPECT_NE(out.find("\nwritten\n"), std::string::npos) << what << ": " << out;
            // The Exec line gets the quoted program path and keeps the existing "/auto" argument.
            EXPECT_NE(entry.find("\nExec=\"" + program + "\" /auto\n"), std::string::npos) << what << ": " << entry;
        } else {
            EXPECT_NE(out.find("\nrefused: "), std::string::npos) << what << ": " << out;
            // The refusal text is searched after the first line, so it must name the program file
            // itself.
            EXPECT_NE(out.find("\"" + program + "\"", out.find('\n')), std::string::npos)
                << "the reason names the program file: " << out;
            EXPECT_EQ(entry, before) << what << ": the entry is kept as it was";
        }
    }
}

TEST(PosixSystemTest, ArgsExePathAndFolderAccess) {
    char prog[] = "/opt/keyvane/keyvane", auto_[] = "/auto";
    char* argv[] = {prog, auto_, nullptr};
    PosixSystem system(2, argv);
    // Args leaves out argv[0]. ExePath is only required to be absolute, whatever argv[0] says.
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
