#include "platform/linux/shell.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <thread>

#include "platform/linux/unique_fd.h"
#include "startup/cmdline.h"

namespace keyvane {

std::vector<std::string> LaunchArgv(const std::string& file, const std::string& params, bool executable) {
    if (!executable) {
        // An address (https://...) stays as it is; a file, and any name that xdg-open would take
        // for an option, becomes absolute.
        struct stat st {};
        const bool path = !file.empty() && file[0] != '/' && (file[0] == '-' || stat(file.c_str(), &st) == 0);
        return {"xdg-open", path ? std::filesystem::absolute(file).lexically_normal().string() : file};
    }
    std::vector<std::string> argv{file};
    for (auto& word : SplitParametersLikeWindows(params)) argv.push_back(std::move(word));
    return argv;
}

namespace {

// Whether the file starts as what the kernel executes: an ELF header or an interpreter line.
bool StartsAsProgram(const std::string& file) {
    const UniqueFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    // Execute-only: no viewer could read it either, and the kernel may still run it.
    if (!fd) return errno == EACCES;
    char head[4] = {};
    ssize_t got = 0;
    while (got < 4) {
        const ssize_t n = read(fd.Get(), head + got, static_cast<size_t>(4 - got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    return (got >= 4 && std::memcmp(head,
                                    "\x7F"
                                    "ELF",
                                    4) == 0) ||
           (got >= 2 && head[0] == '#' && head[1] == '!');
}

}  // namespace

bool IsExecutableFile(const std::string& file) {
    struct stat st {};
    return !file.empty() && stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0 &&
           StartsAsProgram(file);
}

namespace {

// Spawn attributes for a child of its own: a new session, default handling of every signal
// (this process ignores some: SIGIO for its read leases, SIGPIPE), and no blocked signal.
class DetachedSpawnAttributes {
public:
    DetachedSpawnAttributes() : ok_(posix_spawnattr_init(&attr_) == 0) {
        if (!ok_) return;
        sigset_t none, defaults;
        sigemptyset(&none);
        sigfillset(&defaults);
        posix_spawnattr_setsigmask(&attr_, &none);
        posix_spawnattr_setsigdefault(&attr_, &defaults);
        posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~DetachedSpawnAttributes() {
        if (ok_) posix_spawnattr_destroy(&attr_);
    }
    DetachedSpawnAttributes(const DetachedSpawnAttributes&) = delete;
    DetachedSpawnAttributes& operator=(const DetachedSpawnAttributes&) = delete;
    bool Ok() const { return ok_; }
    const posix_spawnattr_t* Get() const { return &attr_; }

private:
    posix_spawnattr_t attr_;
    bool ok_;
};

}  // namespace

std::vector<std::string> LaunchEnvironment(char** environment) {
    std::vector<std::string> out;
    for (char** e = environment; e != nullptr && *e != nullptr; ++e) out.emplace_back(*e);
    return out;
}

pid_t SpawnDetached(const std::vector<std::string>& argv, bool searchPath, const std::vector<std::string>& environment,
                    const std::string& startupId, const std::string& activationToken) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    std::vector<char*> env;
    const std::string startupVar = "DESKTOP_STARTUP_ID=" + startupId;
    const std::string tokenVar = "XDG_ACTIVATION_TOKEN=" + activationToken;
    for (const std::string& e : environment) {
        // Each is good for one window: those this process was given are not its children's.
        if (e.starts_with("DESKTOP_STARTUP_ID=") || e.starts_with("XDG_ACTIVATION_TOKEN=")) continue;
        env.push_back(const_cast<char*>(e.c_str()));
    }
    if (!startupId.empty()) env.push_back(const_cast<char*>(startupVar.c_str()));
    if (!activationToken.empty()) env.push_back(const_cast<char*>(tokenVar.c_str()));
    env.push_back(nullptr);

    const DetachedSpawnAttributes attr;
    if (!attr.Ok()) return -1;
    // Descriptors this process was given without close-on-exec are its own, not the child's;
    // its own are all close-on-exec.
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int rc = searchPath ? posix_spawnp(&pid, args[0], &actions, attr.Get(), args.data(), env.data())
                              : posix_spawn(&pid, args[0], &actions, attr.Get(), args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) errno = rc;
    return rc == 0 ? pid : -1;
}

namespace {
void ReapChildren(int) {
    const int saved = errno;
    while (waitpid(-1, nullptr, WNOHANG) > 0) {}
    errno = saved;
}
}  // namespace

void InstallChildReaper() {
    struct sigaction sa {};
    sa.sa_handler = ReapChildren;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &sa, nullptr);
    ReapChildren(0);  // any child that ended before the handler was in place
}

PosixShell::PosixShell(std::vector<std::string> environment, WindowModes* modes, ActivationTokens* tokens)
    : environment_(std::move(environment)), modes_(modes), tokens_(tokens) {
    InstallChildReaper();
}

namespace {

// The window mode of a Windows show command; Normal and the others need nothing.
bool ModeOf(int showCmd, WindowModes::Mode& mode) {
    switch (showCmd) {
        case sw::ShowMaximized:
            mode = WindowModes::Mode::Maximized;
            return true;
        case sw::ShowMinimized:
        case sw::Minimize:
        case sw::ShowMinNoActive:
            mode = WindowModes::Mode::Minimized;
            return true;
        default:
            return false;
    }
}

}  // namespace

void ThreadPauser::Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

pid_t PosixShell::Start(const std::vector<std::string>& argv, bool searchPath, const std::string& startupId,
                        const std::string& token) {
    pid_t pid = SpawnDetached(argv, searchPath, environment_, startupId, token);
    // The desktop's token is only a wish for the window's focus: a program that cannot take
    // it (one too large for the system, E2BIG) is started without it.
    if (pid < 0 && errno == E2BIG && !token.empty()) pid = SpawnDetached(argv, searchPath, environment_, startupId);
    if (pid < 0) {
        const int error = errno;
        std::fprintf(stderr, "Keyvane: cannot start \"%s\": %s\n", argv[0].c_str(), std::strerror(error));
    }
    return pid;
}

void PosixShell::Open(const std::string& file, const std::string& params, int showCmd) {
    const bool executable = IsExecutableFile(file);
    const std::vector<std::string> argv = LaunchArgv(file, params, executable);
    const std::string token = tokens_ != nullptr ? tokens_->TakeActivationToken() : std::string();
    WindowModes::Mode mode{};
    if (modes_ == nullptr || !ModeOf(showCmd, mode)) {
        Start(argv, !executable, "", token);
        return;
    }
    const std::string startupId = modes_->Prepare();
    modes_->Follow(Start(argv, !executable, startupId, token), startupId, mode);
}

}  // namespace keyvane
