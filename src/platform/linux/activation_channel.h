// The channel through which `keyvane --activate <id>` (the command of a desktop's shortcut)
// hands an activation to the running instance: a Unix socket beside the single-instance lock,
// in a folder private to the user, answered only for that user. One line each way: the client
// sends "activate <id>", the instance answers "ok" or "refused <why>" and closes.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/linux/unique_fd.h"

namespace keyvane {

// The longest message a client may send, its line end included.
inline constexpr std::size_t kActivationMessageMax = 128;

// The socket's file in the lock's folder.
std::string ActivationSocketPath(const std::string& folder);

// The id a message asks to activate, or why it is not one (`refusal`, for the client's line).
struct ActivationRequest {
    std::string id;
    std::string refusal;
};
ActivationRequest ReadActivation(std::string_view message);

// The client's end: what the instance answered, or why there was none. `code` is the exit
// code: 0 when the instance took the activation.
struct ActivationOutcome {
    int code = 0;
    std::string line;  // for standard error; empty when the activation was taken
};
ActivationOutcome SendActivation(const std::string& folder, std::string_view id);

// `<program> --activate <id>`, for this user's running instance (the lock's folder as the
// environment names it): the exit code, what went wrong said on standard error.
int ActivateFromCommandLine(int argc, char** argv);

// The program that a desktop's shortcut runs with `--activate <id>`: keyvane-activate, which
// does only that and loads no toolkit, where it is (`helper`, or else beside `program`), or
// the program itself.
std::string ActivationProgram(const std::string& program, const std::string& helper);

// The instance's end. A thread of its own accepts, reads and answers, so that a client gets its
// answer at once even while the GUI thread sleeps through a launch's pauses; what it accepts
// goes to `activate`, called on that thread.
class ActivationListener {
public:
    struct Events {
        std::function<void(const std::string& id)> activate;   // an id that is bound
        std::function<void(const std::string& line)> refused;  // what was refused, for the output
    };
    // Listens in `folder` (which must be the user's own and private), replacing a socket file
    // that a crashed instance left: call only while holding the single-instance lock. Null,
    // with `failure` in words, when it cannot.
    static std::unique_ptr<ActivationListener> Listen(const std::string& folder, Events events, std::string& failure);
    // Stops the thread and removes the socket file.
    ~ActivationListener();
    ActivationListener(const ActivationListener&) = delete;
    ActivationListener& operator=(const ActivationListener&) = delete;

    // The ids that the desktop holds now; any other is refused.
    void Accept(const std::vector<std::string>& ids);

private:
    ActivationListener(UniqueFd socket, UniqueFd wakeRead, UniqueFd wakeWrite, std::string path, Events events);
    void Run();
    void Serve(int client);

    UniqueFd socket_;
    UniqueFd wakeRead_, wakeWrite_;  // a byte on the pipe stops the thread
    std::string path_;
    unsigned long inode_ = 0;  // of the socket file made here: only that one is removed
    Events events_;
    std::mutex idsLock_;
    std::set<std::string, std::less<>> ids_;
    std::thread thread_;
};

}  // namespace keyvane
