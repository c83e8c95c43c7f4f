/*
 * Carries one activation over a Unix stream socket in the lock's folder, from a short-lived client
 * to the running instance. On the client side, ActivateFromCommandLine takes the folder from the
 * environment. SendActivation then checks the id with the same ReadActivation the instance uses,
 * connects, sends one line and waits for one line back. On the instance side, Listen checks the
 * folder, replaces a stale socket, binds and starts a thread running Run, which accepts clients
 * one at a time; Serve checks each peer's user, parses its line and looks the id up in the set
 * that Accept replaces under idsLock_. The destructor wakes that thread through a pipe, joins it
 * and removes the socket file only if it is still the one bound here.
 */
#include "platform/linux/activation_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/system.h"

namespace keyvane {

namespace {

constexpr const char* kSocketName = "Keyvane.socket";
constexpr const char* kHelperName = "keyvane-activate";
constexpr std::string_view kVerb = "activate ";
// The longest id ReadActivation takes: with kVerb's 9 bytes and the line end, a 64-byte id makes a
// 74-byte message, within kActivationMessageMax.
constexpr std::size_t kIdMax = 64;
// Bounds both the client's send timeout and its wait for the answer line.
constexpr int kClientWaitMs = 2000;  // the instance answers from a thread of its own: at once
// The listener thread serves clients one after another, so this is also the longest a silent
// client can hold up the next one.
constexpr int kServeWaitMs = 1000;   // for a client's line, which it sends at once

std::string SystemError(int error) { return std::strerror(error); }

// The socket's address: its path, or where that is longer than an address holds, the same file
// through a descriptor of its folder, which lives as long as the address.
struct Address {
    sockaddr_un addr{};
    socklen_t size = 0;
    // Kept open while the /proc/self/fd path in addr names it; empty when the plain path fits.
    UniqueFd dir;
};

// `dir`: the folder's descriptor when the caller has one open, else -1.
bool MakeAddress(const std::string& folder, int dir, Address& a) {
    std::string path = ActivationSocketPath(folder);
    // Greater or equal, because the terminating NUL needs a byte of sun_path too.
    if (path.size() >= sizeof a.addr.sun_path) {
        // Duplicates the caller's descriptor so the Address owns its own, and closing it leaves
        // the caller's open.
        a.dir = UniqueFd(dir >= 0 ? fcntl(dir, F_DUPFD_CLOEXEC, 0)
                                  : open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!a.dir) return false;
        // The kernel resolves this short path through the open folder descriptor, so the folder's
        // full name no longer has to fit.
        path = "/proc/self/fd/" + std::to_string(a.dir.Get()) + "/" + kSocketName;
    }
    a.addr.sun_family = AF_UNIX;
    std::memcpy(a.addr.sun_path, path.c_str(), path.size() + 1);
    a.size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

// Only lowercase letters, digits and hyphens: shift-ctrl-k passes, while spaces, slashes or
// capitals do not.
bool IdCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// Best effort: MSG_DONTWAIT keeps a client that does not read from stalling the listener thread,
// and MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. The result is dropped.
void SendLine(int fd, const std::string& line) {
    const std::string text = line + "\n";
    (void)!send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Reads until a line end, `max` bytes, the end of the stream, or `waitMs` have passed.
std::string ReadLine(int fd, std::size_t max, int waitMs) {
    std::string text;
    // One deadline for the whole line, so several partial reads together still end within waitMs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (text.size() < max && text.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        // Once the time is used up, ready is 0 and the loop ends as on a timeout.
        const int ready = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
        // A signal during poll retries with whatever time is left.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buf[kActivationMessageMax];
        // Never reads past max, so the result is at most max bytes. It may hold bytes after a line
        // end, which ReadActivation then refuses as more than one line.
        const ssize_t n = recv(fd, buf, std::min(sizeof buf, max - text.size()), MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Zero means the peer closed; what has come so far is returned.
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace

std::string ActivationSocketPath(const std::string& folder) { return folder + "/" + kSocketName; }

ActivationRequest ReadActivation(std::string_view message) {
    const std::size_t end = message.find('\n');
    // No line end means either the reader stopped at kActivationMessageMax bytes, or the stream
    // ended or timed out early.
    if (end == std::string_view::npos) {
        return {"",
                message.size() >= kActivationMessageMax
                    ? "a message longer than " + std::to_string(kActivationMessageMax) + " bytes is not an activation"
                    : "a message without its line end is not an activation"};
    }
    // Exactly one line end, and it must be the last byte.
    if (end + 1 != message.size()) return {"", "a message of more than one line is not an activation"};
    const std::string_view line = message.substr(0, end);
    // "activate shift-ctrl-k\n" gives the id "shift-ctrl-k"; "activate \n" or "open x\n" gives an
    // empty id and is refused below.
    const std::string_view id = line.starts_with(kVerb) ? line.substr(kVerb.size()) : std::string_view();
    if (id.empty() || id.size() > kIdMax || !std::all_of(id.begin(), id.end(), IdCharacter)) {
        return {"", "a message that is not \"activate <shortcut id>\" is not an activation"};
    }
    return {std::string(id), ""};
}

ActivationOutcome SendActivation(const std::string& folder, std::string_view id) {
    const std::string message = std::string(kVerb) + std::string(id) + "\n";
    // Runs the instance's own parser on the message first, so an id the instance would refuse ends
    // here with code 2, before any connection.
    if (const ActivationRequest r = ReadActivation(message); !r.refusal.empty()) {
        return {2,
                "Keyvane: \"" + std::string(id) + "\" is not a shortcut id (such as shift-ctrl-k): nothing activated."};
    }
    if (folder.empty()) {
        return {1, "Keyvane: no folder of the user's own is known (HOME is not an absolute path): nothing activated."};
    }
    const std::string path = ActivationSocketPath(folder);
    Address address;
    const UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // errno comes from whichever of socket or the folder's open failed.
    if (!fd || !MakeAddress(folder, -1, address)) {
        return {1, "Keyvane: cannot reach a running Keyvane at " + path + ": " + SystemError(errno) + "."};
    }
    // Only a send timeout, of 2 s; waiting for the answer is bounded by ReadLine's own deadline.
    const timeval wait{kClientWaitMs / 1000, 0};
    setsockopt(fd.Get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address.addr), address.size) != 0) {
        const int error = errno;
        // ENOENT means no socket file, and ECONNREFUSED a file left with nothing listening; both
        // read as no running instance.
        if (error == ENOENT || error == ECONNREFUSED) {
            return {1, "Keyvane is not running for this user (nothing listens at " + path + "): nothing activated."};
        }
        return {1, "Keyvane: cannot reach a running Keyvane at " + path + ": " + SystemError(error) + "."};
    }
    if (send(fd.Get(), message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size())) {
        return {1, "Keyvane: the running Keyvane did not take the activation: " + SystemError(errno) + "."};
    }
    // 512 bytes bound the answer, read within the same 2 s.
    const std::string answer = ReadLine(fd.Get(), 512, kClientWaitMs);
    if (answer == "ok\n") return {0, ""};
    // substr(8, size - 9) drops the 8-byte "refused " prefix and the final line end. "refused no
    // shortcut x is bound: nothing launched.\n" yields the reason with its full stop.
    if (answer.starts_with("refused ") && answer.ends_with('\n')) {
        return {1, "Keyvane: " + answer.substr(8, answer.size() - 9)};
    }
    // Anything else, silence or a cut answer included, lands here.
    return {1, "Keyvane: no answer from the running Keyvane (within " + std::to_string(kClientWaitMs / 1000) +
                   " s): the activation may be lost."};
}

// Exit codes: 2 for wrong usage or a malformed id, 1 when no instance took the activation, 0 when
// one did.
int ActivateFromCommandLine(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--activate") != 0) {
        std::fprintf(stderr, "usage: %s --activate <shortcut id>\n", argc > 0 ? argv[0] : "keyvane");
        return 2;
    }
    // Any of these variables may be null. The folder goes straight to SendActivation, which
    // refuses an empty one.
    const ActivationOutcome outcome = SendActivation(
        InstanceLockFolder(std::getenv("XDG_RUNTIME_DIR"), std::getenv("XDG_STATE_HOME"), std::getenv("HOME")),
        argv[2]);
    if (!outcome.line.empty()) std::fprintf(stderr, "%s\n", outcome.line.c_str());
    return outcome.code;
}

// Tries the given helper, then keyvane-activate in program's folder, then falls back to program.
// With no slash in program, npos + 1 wraps to 0, so beside is just "keyvane-activate", checked
// against the working directory.
std::string ActivationProgram(const std::string& program, const std::string& helper) {
    std::string beside = program.substr(0, program.find_last_of('/') + 1) + kHelperName;
    for (const std::string& candidate : {helper, beside}) {
        if (!candidate.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return program;
}

std::unique_ptr<ActivationListener> ActivationListener::Listen(const std::string& folder, Events events,
                                                               std::string& failure) {
    const std::string path = ActivationSocketPath(folder);
    const auto fail = [&](const std::string& why) {
        failure = "Keyvane cannot listen for activations at " + path + ": " + why;
        return nullptr;
    };
    if (folder.empty()) return fail("no folder of the user's own is known");
    // The folder is checked and the socket made through one descriptor.
    const UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!dir || fstat(dir.Get(), &st) != 0) return fail(SystemError(errno));
    // Refuses a folder owned by another user or writable by group or others, so only the user can
    // put files beside the socket.
    if (st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return fail("its folder is not private to the user");
    }
    // What a crashed instance left goes; anything else in its place stays and is reported.
    if (fstatat(dir.Get(), kSocketName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISSOCK(st.st_mode)) return fail("something that is not a socket has its name");
        if (unlinkat(dir.Get(), kSocketName, 0) != 0) return fail(SystemError(errno));
    }
    // Nonblocking, so Run's inner accept loop ends with an error once no client is queued instead
    // of blocking.
    UniqueFd listening(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    Address address;
    if (!listening) return fail(SystemError(errno));
    if (!MakeAddress(folder, dir.Get(), address)) return fail(SystemError(errno));
    if (bind(listening.Get(), reinterpret_cast<const sockaddr*>(&address.addr), address.size) != 0) {
        return fail(SystemError(errno));
    }
    // 0600 lets only the owner connect. The second stat takes the inode of the file just bound,
    // for the destructor's check. A backlog of 64 lets presses queue while one is served.
    if (fchmodat(dir.Get(), kSocketName, 0600, 0) != 0 ||
        fstatat(dir.Get(), kSocketName, &st, AT_SYMLINK_NOFOLLOW) != 0 || listen(listening.Get(), 64) != 0) {
        // errno's text is taken before unlinkat, which may change errno.
        const std::string why = SystemError(errno);
        unlinkat(dir.Get(), kSocketName, 0);
        return fail(why);
    }
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        const std::string why = SystemError(errno);
        unlinkat(dir.Get(), kSocketName, 0);
        return fail(why);
    }
    std::unique_ptr<ActivationListener> listener(
        new ActivationListener(std::move(listening), UniqueFd(wake[0]), UniqueFd(wake[1]), path, std::move(events)));
    // st holds the fstatat result taken just after bind.
    listener->inode_ = st.st_ino;
    // The thread gets a raw pointer, which stays valid because the destructor joins the thread
    // before any member is destroyed.
    listener->thread_ = std::thread([l = listener.get()] { l->Run(); });
    return listener;
}

ActivationListener::ActivationListener(UniqueFd socket, UniqueFd wakeRead, UniqueFd wakeWrite, std::string path,
                                       Events events)
    : socket_(std::move(socket)),
      wakeRead_(std::move(wakeRead)),
      wakeWrite_(std::move(wakeWrite)),
      path_(std::move(path)),
      events_(std::move(events)) {}

ActivationListener::~ActivationListener() {
    const char byte = 1;
    (void)!write(wakeWrite_.Get(), &byte, 1);
    if (thread_.joinable()) thread_.join();
    struct stat st {};
    // Removes the path only if it still names the inode bound here, so a socket another instance
    // made in its place is left.
    if (lstat(path_.c_str(), &st) == 0 && st.st_ino == inode_) unlink(path_.c_str());
}

void ActivationListener::Accept(const std::vector<std::string>& ids) {
    const std::lock_guard<std::mutex> hold(idsLock_);
    // Replaces the whole set under the lock, so Serve sees either the old set or the new one;
    // duplicate ids collapse into one.
    ids_ = std::set<std::string, std::less<>>(ids.begin(), ids.end());
}

void ActivationListener::Run() {
    pollfd p[2] = {{socket_.Get(), POLLIN, 0}, {wakeRead_.Get(), POLLIN, 0}};
    for (;;) {
        // A timeout of -1 waits without end, until the pipe, a client, a signal or an error.
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake pipe wins over pending clients: once stopping, queued clients are left
        // unanswered.
        if (p[1].revents != 0) return;
        for (;;) {
            // Drains every pending connection. UniqueFd closes each client after Serve, which ends
            // that client's wait.
            const UniqueFd client(accept4(socket_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!client) break;
            Serve(client.Get());
        }
    }
}

void ActivationListener::Serve(int client) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // A failed getsockopt is refused too; peer.uid then stays 0 from its initializer and shows as
    // such in the message.
    if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
        if (events_.refused) {
            events_.refused("refused an activation from user " + std::to_string(peer.uid) +
                            ": the channel is the user's own");
        }
        return;  // no answer for another user
    }
    // Reads at most kActivationMessageMax bytes within kServeWaitMs.
    const ActivationRequest r = ReadActivation(ReadLine(client, kActivationMessageMax, kServeWaitMs));
    std::string refusal = r.refusal;
    if (refusal.empty()) {
        // The lock covers only the lookup; answering and the events run without it.
        const std::lock_guard<std::mutex> hold(idsLock_);
        if (ids_.find(r.id) == ids_.end()) refusal = "no shortcut " + r.id + " is bound: nothing launched";
    }
    if (!refusal.empty()) {
        SendLine(client, "refused " + refusal + ".");
        if (events_.refused) events_.refused("refused an activation: " + refusal);
        return;
    }
    // Answers before calling activate, so the client's wait does not include the launch.
    SendLine(client, "ok");
    if (events_.activate) events_.activate(r.id);
}

}  // namespace keyvane
