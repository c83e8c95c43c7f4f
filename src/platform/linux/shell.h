#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/services.h"

namespace keyvane {

// The argv of a launch: a program gets itself and its parameters split as Windows programs
// split them; anything else goes to xdg-open whole, a file by its absolute path (xdg-open takes
// a name that starts with "-" for an option, and one with a colon for an address).
std::vector<std::string> LaunchArgv(const std::string& file, const std::string& params, bool executable);

// The environment that launched programs get: this process's as it was started, before it
// changed its own (QT_QPA_PLATFORM). Read it first thing in main.
std::vector<std::string> LaunchEnvironment(char** environment);

// True for a program: a regular file that this user may execute and that the system can
// run, an ELF binary or a script that starts with "#!". A document whose execute bit is set
// (as every file on an NTFS or exFAT mount) is not one.
bool IsExecutableFile(const std::string& file);

// Starts argv[0] (looked up in PATH when `searchPath`) in a session of its own, with this
// process's current directory and the environment `environment`, never through a shell;
// returns its pid, or -1 with errno set. The startup id and the activation token in `environment` were meant
// for this process's window and are left out; a startup id, when given, becomes the child's
// DESKTOP_STARTUP_ID, and an activation token its XDG_ACTIVATION_TOKEN. It gets every signal's default handling, none
// blocked, and no descriptor above 2. The child is reaped by the handler that
// InstallChildReaper() sets up.
pid_t SpawnDetached(const std::vector<std::string>& argv, bool searchPath, const std::vector<std::string>& environment,
                    const std::string& startupId = "", const std::string& activationToken = "");

// Reaps every child as it ends, so that no launched program is left a zombie.
void InstallChildReaper();

// Puts the first window of a started program into a window mode; X11WindowModes does it on
// X11 desktops.
class WindowModes {
public:
    enum class Mode { Maximized, Minimized };
    virtual ~WindowModes() = default;
    // Before a start in a mode: the startup notification id to give the child ("" for none).
    virtual std::string Prepare() = 0;
    // After it (pid -1 when it failed): the first top-level window of that process or of that
    // startup id gets the mode.
    virtual void Follow(pid_t pid, const std::string& startupId, Mode mode) = 0;
};

// The token of the key press that led to a launch, for a Wayland compositor to let the
// started program's window take the focus; empty when there is none. Each token is given out
// once.
class ActivationTokens {
public:
    virtual ~ActivationTokens() = default;
    virtual std::string TakeActivationToken() = 0;
};

class ThreadPauser : public Pauser {
public:
    void Sleep(int ms) override;
};

class PosixShell : public Shell {
public:
    // `environment`: what launched programs get (LaunchEnvironment). Without window modes
    // every program starts as it likes, whatever its row says.
    explicit PosixShell(std::vector<std::string> environment, WindowModes* modes = nullptr,
                        ActivationTokens* tokens = nullptr);
    void Open(const std::string& file, const std::string& params, int showCmd) override;

private:
    // Spawns argv; a failure that remains is said on standard error, where the desktop's
    // opener says its own.
    pid_t Start(const std::vector<std::string>& argv, bool searchPath, const std::string& startupId,
                const std::string& token);

    std::vector<std::string> environment_;
    WindowModes* modes_;        // not owned
    ActivationTokens* tokens_;  // not owned
};

}  // namespace keyvane
