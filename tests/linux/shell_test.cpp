// Launching: the argv of a program and of the opener, what counts as a program, and what a
// spawned child gets (its arguments, its session, the environment, signals and descriptors).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fakes.h"
#include "platform/linux/shell.h"
#include "scoped_env.h"

namespace keyvane {
namespace {

using test::TempDir;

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

// xdg-open takes "-x" for an option and "a:b" for an address: files go to it absolute.
TEST(Launch, TheOpenerGetsFilesByTheirAbsolutePathAndAddressesAsTheyAre) {
    TempDir dir;
    dir.Write("-notes.txt", "x");
    dir.Write("a:b.txt", "x");
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    const struct {
        const char* file;
        std::string opened;
    } cases[] = {
        {"-notes.txt", dir.Path("-notes.txt")},
        {"a:b.txt", dir.Path("a:b.txt")},
        {"./a:b.txt", dir.Path("a:b.txt")},
        {"-missing", dir.Path("-missing")},
        {"https://example.org/a:b", "https://example.org/a:b"},
        {"/abs/notes.txt", "/abs/notes.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LaunchArgv(c.file, "", false), (std::vector<std::string>{"xdg-open", c.opened})) << c.file;
    }
    std::filesystem::current_path(was);
}

TEST(Launch, OnlyProgramsAreStartedDirectlyAndDocumentsGoToTheOpenerWhateverTheirMode) {
    TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
        mode_t mode;
        bool program;
    } cases[] = {
        {"tool", "#!/bin/sh\n", 0755, true},
        {"elf",
         std::string("\x7F"
                     "ELF\x02\x01\x01",
                     7) +
             std::string(64, '\0'),
         0755, true},
        {"notes.txt", "text copied from an NTFS mount\n", 0777, false},  // the execute bit alone
        {"half-a-mark", "#", 0755, false},
        {"empty", "", 0755, false},
        {"doc.txt", "text", 0644, false},
        {"script-without-x", "#!/bin/sh\n", 0644, false},
    };
    for (const auto& c : cases) {
        const std::string path = dir.Write(c.name, c.bytes);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        EXPECT_EQ(IsExecutableFile(path), c.program) << c.name;
    }
    EXPECT_FALSE(IsExecutableFile(dir.Path()));
    EXPECT_FALSE(IsExecutableFile(dir.Path("missing")));
    EXPECT_FALSE(IsExecutableFile(""));
    EXPECT_TRUE(IsExecutableFile("/bin/true")) << "a real ELF program";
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
    test::ScopedEnv env({{"OUT", out.c_str()}});
    const pid_t pid = SpawnDetached({"/bin/sh", "-c", script, "sh", "a b", "$(touch pwned)", "q\"uote"}, false,
                                    LaunchEnvironment(environ));
    ASSERT_GT(pid, 0);
    const std::string text = ReadWhenComplete(out);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(text, "a b\n$(touch pwned)\nq\"uote\nsid=" + std::to_string(pid) + " pid=" + std::to_string(pid) +
                        " cwd=" + cwd + "\nend\n");
    EXPECT_TRUE(GoneOrNotZombie(pid)) << "the ended child was left a zombie";
    EXPECT_EQ(SpawnDetached({dir.Path("missing")}, false, {}), -1);
}

// A launched program gets the environment Keyvane was started with, nothing that Keyvane set
// for itself or was given for its own window, every signal at its default and no descriptor
// that Keyvane inherited.
TEST(Launch, AChildInheritsNothingOfKeyvanesOwn) {
    InstallChildReaper();
    TempDir dir;
    setenv("DESKTOP_STARTUP_ID", "keyvane's-own-start", 1);
    setenv("XDG_ACTIVATION_TOKEN", "keyvane's-own-token", 1);
    const std::vector<std::string> environment = LaunchEnvironment(environ);
    unsetenv("DESKTOP_STARTUP_ID");
    unsetenv("XDG_ACTIVATION_TOKEN");
    setenv("QT_QPA_PLATFORM", "xcb", 1);  // set by Keyvane for itself, after the start
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldIo {
    }, oldPipe{};
    sigaction(SIGIO, &ignore, &oldIo);  // as the read lease of the list file has it
    sigaction(SIGPIPE, &ignore, &oldPipe);
    const int inherited = open(dir.Write("inherited", "").c_str(), O_RDONLY);  // given without close-on-exec
    ASSERT_GE(inherited, 3);

    const std::string out = dir.Path("out");
    const std::string script = "{ ls -l /proc/$$/fd; grep '^SigIgn' /proc/$$/status; env; echo end; } > " + out;
    const pid_t pid = SpawnDetached({"/bin/sh", "-c", script}, false, environment);
    const std::string text = ReadWhenComplete(out);
    close(inherited);
    sigaction(SIGIO, &oldIo, nullptr);
    sigaction(SIGPIPE, &oldPipe, nullptr);
    unsetenv("QT_QPA_PLATFORM");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(text.find("QT_QPA_PLATFORM"), std::string::npos) << text;
    EXPECT_EQ(text.find("DESKTOP_STARTUP_ID"), std::string::npos) << text;
    EXPECT_EQ(text.find("XDG_ACTIVATION_TOKEN"), std::string::npos) << text;
    EXPECT_EQ(text.find(dir.Path("inherited")), std::string::npos) << "a descriptor Keyvane inherited: " << text;
    // Of the standard signals, 1 to 31: glibc's spawn leaves the child ignoring the two above
    // them that glibc keeps for itself.
    const size_t ign = text.find("SigIgn:\t");
    ASSERT_NE(ign, std::string::npos) << text;
    const unsigned long long ignored = std::stoull(text.substr(ign + 8, 16), nullptr, 16);
    EXPECT_EQ(ignored & ((1ULL << 31) - 1), 0u) << "ignored signals: " << text.substr(ign, 24);
}

// What a launch tells the window modes: the started pid and the startup id the child got.
// An activation token is the desktop's, and may be of any size: one too large for the system
// (E2BIG) must not cost the launch, which goes ahead without it; a launch that fails all the
// same is said, never dropped in silence.
TEST(Launch, ATokenTooLargeForTheSystemIsLeftOutAndAFailedStartIsSaid) {
    struct Tokens : ActivationTokens {
        std::string token;
        std::string TakeActivationToken() override { return std::exchange(token, std::string()); }
    } tokens;
    PosixShell shell(LaunchEnvironment(environ), nullptr, &tokens);
    TempDir dir;
    const std::string script =
        dir.Write("report", "#!/bin/sh\necho \"token ${#XDG_ACTIVATION_TOKEN}\" > \"$1\"; echo end >> \"$1\"\n");
    chmod(script.c_str(), 0755);
    for (const size_t size : {size_t{12}, size_t{200000}}) {
        SCOPED_TRACE(size);
        const std::string out = dir.Path("out" + std::to_string(size));
        tokens.token.assign(size, 't');
        shell.Open(script, "\"" + out + "\"", sw::ShowNormal);
        EXPECT_EQ(ReadWhenComplete(out), "token " + std::to_string(size == 12 ? 12 : 0) + "\nend\n");
    }

    // Not startable: a program the system will not run (no interpreter).
    const std::string broken = dir.Write("broken", "#!/nonexistent/interpreter\n");
    chmod(broken.c_str(), 0755);
    testing::internal::CaptureStderr();
    shell.Open(broken, "", sw::ShowNormal);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Keyvane: cannot start \"" + broken + "\": No such file or directory"), std::string::npos)
        << said;
}

TEST(Launch, MaximizedAndMinimizedRowsHandTheStartedProcessToTheWindowModes) {
    struct Modes : WindowModes {
        std::string Prepare() override { return "keyvane-test-" + std::to_string(++prepared); }
        void Follow(pid_t pid, const std::string& id, Mode mode) override { followed.push_back({pid, id, mode}); }
        struct Followed {
            pid_t pid;
            std::string id;
            Mode mode;
        };
        int prepared = 0;
        std::vector<Followed> followed;
    } modes;
    PosixShell shell(LaunchEnvironment(environ), &modes);
    TempDir dir;
    const std::string script =
        dir.Write("report", "#!/bin/sh\necho \"$$ $DESKTOP_STARTUP_ID\" > \"$1\"; echo end >> \"$1\"\n");
    chmod(script.c_str(), 0755);
    test::ScopedEnv startupId({{"DESKTOP_STARTUP_ID", "inherited"}});  // Keyvane's own: no child's
    const struct {
        int show;
        bool followed;
        WindowModes::Mode mode;
    } cases[] = {
        {3, true, WindowModes::Mode::Maximized},
        {6, true, WindowModes::Mode::Minimized},
        {1, false, {}},
    };
    for (const auto& c : cases) {
        const std::string out = dir.Path("out" + std::to_string(c.show));
        const size_t before = modes.followed.size();
        shell.Open(script, out, c.show);
        const std::string text = ReadWhenComplete(out);
        if (!c.followed) {
            EXPECT_EQ(modes.followed.size(), before) << c.show;
            EXPECT_NE(text.find(" \n"), std::string::npos) << "Keyvane's own startup id went to a Normal launch";
            continue;
        }
        ASSERT_EQ(modes.followed.size(), before + 1) << c.show;
        const auto& f = modes.followed.back();
        EXPECT_EQ(f.mode, c.mode);
        EXPECT_EQ(text, std::to_string(f.pid) + " " + f.id + "\nend\n") << "the pid and the id the child got";
    }
}

}  // namespace
}  // namespace keyvane
