/*
 * Binds Keyvane's combinations in sway over its IPC socket and turns sway's binding events into
 * key activations. Start opens a command connection, which asks GET_CONFIG, and an event
 * connection, which subscribes; only when both have answered does the object run. Next then runs
 * one binding pass at a time, and PassDone reports it. Commands are answered in order, so each
 * Send queues a callback in pending_ and OnCommandBytes hands each answer to the oldest one, while
 * deadline_ limits the wait. A reload bumps generation_ so that answers sent before it are
 * ignored, and the destructor unbinds what is left.
 */
#include "platform/linux/keys/sway.h"

#include <QElapsedTimer>
#include <QLocalSocket>

#include <glob.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "platform/linux/qt_text.h"

namespace keyvane {

namespace sway {

// A combination is left out with a reason when sway cannot name its keys or the user's config
// binds it; otherwise it is kept and bound only if not bound already. Whatever of ours is not kept
// is unbound, including one the config has come to bind since. Example: wanted {a, b}, ours {b,
// c}, no user binding: bind [a], unbind [c].
Plan PlanBinding(const std::vector<Combination>& wanted, const UserConfig& config,
                 const std::map<std::string, Combination>& ours) {
    Plan plan;
    std::set<std::string> kept;
    for (const Combination& c : wanted) {
        if (BindsymKeys(c).empty()) {
            plan.why[c.id] = "sway has no name for its key";
        } else if (UserBindingOf(config, c) != nullptr) {
            plan.why[c.id] = "your sway config binds it";
        } else {
            kept.insert(c.id);
            if (ours.count(c.id) == 0) plan.bind.push_back(c);
        }
    }
    for (const auto& [id, c] : ours) {
        if (kept.count(id) == 0) plan.unbind.push_back(c);
    }
    return plan;
}

// Both bindings go in one RUN_COMMAND joined by "; ", so sway answers with two results: result 0
// for the press binding and result 1 for the release binding, which is how Next reads them.
std::string BindCommands(const Combination& c) {
    const std::string keys = BindsymKeys(c);
    return "mode default bindsym " + keys + " " + PressCommand(c.id) + "; mode default bindsym --release " + keys +
           " " + ReleaseCommand(c.id);
}

// The release binding is unbound as well, so that neither half of a combination outlives the
// other.
std::string UnbindCommands(const Combination& c) {
    const std::string keys = BindsymKeys(c);
    return "mode default unbindsym " + keys + "; mode default unbindsym --release " + keys;
}

}  // namespace sway

namespace {

// One budget for the destructor's whole wait; once it runs out, the unbinding is reported as
// unconfirmed.
constexpr int kExitWaitMs = 1000;  // for sway to take the unbinding at exit
constexpr const char* kGoneNote = "Wayland mode: sway has gone, no shortcuts bound";

// Splits at each NUL; a trailing NUL adds no empty entry, and empty input gives none. Example:
// "a\0b\0" gives ["a", "b"], while "a\0\0b" gives ["a", "", "b"].
std::vector<std::string> NulSeparated(const std::string& data) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t end = data.find('\0', at);
        out.push_back(data.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

// The machine's files, and the environment sway runs in (its own, where /proc shows it: the
// user's HOME there is what its include lines mean).
class SwayFiles : public sway::ConfigFiles {
public:
    // With no pid (0 from PeerProcess), nothing is read: Env then falls back to Keyvane's own
    // environment, and Args and Cwd stay empty.
    explicit SwayFiles(pid_t sway) {
        if (sway <= 0) return;
        for (const std::string& entry : NulSeparated(ReadProc(sway, "environ"))) {
            const auto eq = entry.find('=');
            if (eq != std::string::npos) env_[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        // An unreadable or empty environ leaves this false, which has the same fallback as having
        // no pid.
        haveEnv_ = !env_.empty();
        args_ = NulSeparated(ReadProc(sway, "cmdline"));
        char cwd[PATH_MAX];
        const std::string link = "/proc/" + std::to_string(sway) + "/cwd";
        // readlink writes no terminating NUL, so its count is used as the length; one byte is kept
        // back so the buffer is never filled exactly.
        const ssize_t n = ::readlink(link.c_str(), cwd, sizeof cwd - 1);
        if (n > 0) cwd_.assign(cwd, static_cast<std::size_t>(n));
    }

    // Only regular files are read (stat follows symlinks), so a directory, a missing path or one
    // stat cannot reach gives nullopt.
    std::optional<std::string> Read(const std::string& path) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> Glob(const std::string& pattern) override {
        std::vector<std::string> out;
        glob_t g{};
        // A pattern with no match or an error gives an empty list. globfree runs in every case,
        // which the zeroed glob_t allows.
        if (::glob(pattern.c_str(), 0, nullptr, &g) == 0) {
            for (std::size_t i = 0; i < g.gl_pathc; ++i) out.emplace_back(g.gl_pathv[i]);
        }
        ::globfree(&g);
        return out;
    }
    std::optional<std::string> RealPath(const std::string& path) override {
        // With a null buffer, realpath allocates the result, so it is freed once copied.
        char* real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr) return std::nullopt;
        std::string out(real);
        std::free(real);
        return out;
    }
    std::optional<std::string> Env(const std::string& name) override {
        // When sway's environment was read, a name it lacks gives nullopt even if Keyvane's own
        // environment has it.
        if (haveEnv_) {
            const auto it = env_.find(name);
            return it != env_.end() ? std::optional<std::string>(it->second) : std::nullopt;
        }
        const char* v = std::getenv(name.c_str());
        return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
    }

    const std::vector<std::string>& Args() const { return args_; }
    const std::string& Cwd() const { return cwd_; }

private:
    // Reads at most 1 MiB and cuts the buffer to what came, so a longer file is truncated and an
    // unreadable one gives "".
    static std::string ReadProc(pid_t pid, const char* what) {
        // /proc's files tell no size: read what comes, up to a limit.
        std::ifstream in("/proc/" + std::to_string(pid) + "/" + what, std::ios::binary);
        std::string data(1 << 20, '\0');
        in.read(data.data(), static_cast<std::streamsize>(data.size()));
        data.resize(static_cast<std::size_t>(in.gcount()));
        return data;
    }

    std::map<std::string, std::string> env_;
    bool haveEnv_ = false;
    std::vector<std::string> args_;
    std::string cwd_;
};

// The pid of the process at the other end of the command connection, which is sway; 0 when the
// descriptor or SO_PEERCRED gives none.
pid_t PeerProcess(const QLocalSocket& socket) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    const auto fd = static_cast<int>(socket.socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return 0;
    return cred.pid;
}

}  // namespace

SwayBindings::SwayBindings(std::string socketPath, Events events, int timeoutMs)
    : path_(std::move(socketPath)), events_(std::move(events)), timeoutMs_(timeoutMs) {
    deadline_.setSingleShot(true);
    // Once the start has ended, a timeout does not close anything. It marks the answers late and
    // reports the wanted combinations not yet bound, and whether any are bound.
    connect(&deadline_, &QTimer::timeout, this, [this] {
        const std::string within = "did not answer within " + std::to_string(timeoutMs_ / 1000) + " s";
        if (phase_ == Phase::Starting) return StartFailed("sway " + within, true);
        // Late answers still count when they come; the box says that what was bound works on.
        late_ = true;
        std::vector<Combination> notBound;
        for (const Combination& c : wanted_) {
            if (ours_.count(c.id) == 0) notBound.push_back(c);
        }
        if (events_.failed) events_.failed({"it " + within, notBound, !ours_.empty()});
    });
}

SwayBindings::~SwayBindings() {
    deadline_.stop();
    // What is bound, and what a pass under way may have bound by now.
    std::map<std::string, Combination> ours = ours_;
    if (passOpen_) {
        for (const Combination& c : plan_.bind) ours[c.id] = c;
    }
    // Nothing is unbound unless the object is running, still connected and holds something.
    if (phase_ != Phase::Running || ours.empty() || commands_->state() != QLocalSocket::ConnectedState) return;
    // Dropping the signals first keeps the error and disconnect handlers from calling Over while
    // the object is being destroyed.
    commands_->disconnect(this);
    listener_->disconnect(this);
    listener_->abort();
    std::string all;
    // All the unbinding goes in one frame, so a single answer confirms it.
    for (const auto& [id, c] : ours) all += (all.empty() ? "" : "; ") + sway::UnbindCommands(c);
    const std::string frame = sway::Frame(sway::kRunCommand, all);
    commands_->write(frame.data(), static_cast<qint64>(frame.size()));
    // sway drops what a connection sent when it closes before sway has read it: the answer to
    // the unbinding (after those still awaited) says that sway has taken it.
    std::size_t awaited = pending_.size() + 1;
    QElapsedTimer waited;
    waited.start();
    commands_->waitForBytesWritten(kExitWaitMs);
    while (awaited > 0 && waited.elapsed() < kExitWaitMs) {
        if (!commands_->waitForReadyRead(static_cast<int>(kExitWaitMs - waited.elapsed()))) break;
        commandFrames_.Append(commands_->readAll().toStdString());
        while (awaited > 0 && commandFrames_.Next()) --awaited;
    }
    if (events_.log) {
        events_.log(awaited == 0 ? "sway: " + std::to_string(ours.size()) + " shortcut(s) of Keyvane's own unbound"
                                 : "sway did not confirm the removal of Keyvane's bindings");
    }
    commands_->abort();
}

// While Starting, only the list is stored: Started binds it. Once Over, the list is stored and
// nothing more happens.
void SwayBindings::Bind(const std::vector<Combination>& wanted) {
    wanted_ = wanted;
    if (phase_ == Phase::Unstarted) return Start();
    if (phase_ == Phase::Running) Next();
}

void SwayBindings::Start() {
    // An unset socket path fails at once, without trying to connect.
    if (path_.empty()) return StartFailed("SWAYSOCK is not set", false);
    phase_ = Phase::Starting;
    commands_ = new QLocalSocket(this);
    listener_ = new QLocalSocket(this);
    for (QLocalSocket* socket : {commands_, listener_}) {
        connect(socket, &QLocalSocket::errorOccurred, this, [this, socket] {
            const std::string error = U(socket->errorString());
            if (phase_ == Phase::Starting) {
                // The same handler serves both sockets: before running, it ends the start; after
                // that, Over ends a running object and does nothing otherwise.
                StartFailed("sway's socket " + path_ + " does not answer (" + error + ")", false);
            } else {
                Over(kGoneNote, "sway's socket closed (" + error + "): Keyvane's shortcuts are gone with it");
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [this] {
            if (phase_ == Phase::Starting) return StartFailed("sway closed its socket", false);
            Over(kGoneNote, "sway's socket closed: Keyvane's shortcuts are gone with it");
        });
    }
    connect(commands_, &QLocalSocket::readyRead, this, &SwayBindings::OnCommandBytes);
    connect(listener_, &QLocalSocket::readyRead, this, &SwayBindings::OnEventBytes);
    connect(commands_, &QLocalSocket::connected, this, [this] {
        // Started needs this answer and the subscription, and takes them in either order.
        Send(sway::kGetConfig, "", [this](const std::optional<std::string>& payload) {
            if (!ReadConfig(payload)) return StartFailed("sway's answer to GET_CONFIG does not read", true);
            configRead_ = true;
            Started();
        });
    });
    connect(listener_, &QLocalSocket::connected, this, [this] {
        const std::string frame = sway::Frame(sway::kSubscribe, R"(["binding","workspace","shutdown"])");
        listener_->write(frame.data(), static_cast<qint64>(frame.size()));
    });
    deadline_.start(timeoutMs_);
    commands_->connectToServer(Q(path_));
    // When the first connection has already failed and ended the start, the second is not tried.
    if (phase_ == Phase::Starting) listener_->connectToServer(Q(path_));
}

void SwayBindings::StartFailed(const std::string& why, bool failed) {
    // Failures after the start go through Over instead. `failed` is passed on as given: true for
    // timeouts and unreadable answers, false for a socket that is missing or closed.
    if (phase_ != Phase::Starting && phase_ != Phase::Unstarted) return;
    phase_ = Phase::Over;
    Close();
    if (events_.unavailable) events_.unavailable(why, failed);
}

void SwayBindings::Started() {
    if (phase_ != Phase::Starting || !subscribed_ || !configRead_) return;
    deadline_.stop();
    phase_ = Phase::Running;
    Next();
}

void SwayBindings::Send(std::uint32_t type, const std::string& payload, Answer then) {
    // The answer is queued before the frame is written, so it waits in the same order sway answers
    // in. While Starting, the start's own deadline is the one that runs.
    pending_.push_back({type, std::move(then)});
    const std::string frame = sway::Frame(type, payload);
    commands_->write(frame.data(), static_cast<qint64>(frame.size()));
    if (phase_ == Phase::Running && !late_ && !deadline_.isActive()) deadline_.start(timeoutMs_);
}

void SwayBindings::OnCommandBytes() {
    commandFrames_.Append(commands_->readAll().toStdString());
    // The loop stops as soon as a callback ends the object, for instance through StartFailed.
    while (phase_ == Phase::Starting || phase_ == Phase::Running) {
        const auto message = commandFrames_.Next();
        if (!message) return;
        // Only the answer awaited next is taken; anything else on this connection is not one.
        if (pending_.empty() || message->type != pending_.front().type) continue;
        // The callback is moved out and popped before it runs, because it may Send again and
        // change pending_.
        Answer then = std::move(pending_.front().then);
        pending_.pop_front();
        if (phase_ == Phase::Running) {
            // An answer clears late_, so a later timeout is reported again. The timer restarts for
            // the next answer awaited, or stops when none is left.
            late_ = false;
            if (pending_.empty()) {
                deadline_.stop();
            } else {
                deadline_.start(timeoutMs_);
            }
        }
        then(message->payload);
    }
}

void SwayBindings::OnEventBytes() {
    eventFrames_.Append(listener_->readAll().toStdString());
    while (phase_ == Phase::Starting || phase_ == Phase::Running) {
        const auto message = eventFrames_.Next();
        if (!message) return;
        // The subscription's answer is taken once, while Starting; after that, only frames with
        // the event bit set are read.
        if (message->type == sway::kSubscribe && phase_ == Phase::Starting && !subscribed_) {
            subscribed_ = sway::ReadSubscribed(message->payload);
            if (!subscribed_) return StartFailed("sway would not report its key bindings", true);
            Started();
        } else if ((message->type & sway::kEvent) != 0) {
            OnEvent(*message);
        }
    }
}

void SwayBindings::OnEvent(const sway::Message& message) {
    const sway::Event event = sway::ReadEvent(message.type, message.payload);
    switch (event.kind) {
        case sway::Event::Kind::Binding: {
            const auto activation = sway::ReadActivation(event.command);
            // Only ids bound now count, so a nop left over from a refused or dropped binding does
            // nothing.
            if (!activation || ours_.count(activation->id) == 0) return;
            if (activation->up) {
                keys_.Deactivate(activation->id);
            } else {
                keys_.Activate(activation->id);
            }
            return;
        }
        case sway::Event::Kind::Reload:
            return OnReload();
        case sway::Event::Kind::Shutdown:
            return Over(kGoneNote, "sway is shutting down: Keyvane's shortcuts are gone with it");
        case sway::Event::Kind::Other:
            return;
    }
}

// A reload has dropped every binding made at run time, and the config may bind other keys now.
void SwayBindings::OnReload() {
    // Before running, marking the config stale is enough: the first pass reads it again.
    if (phase_ == Phase::Starting) configStale_ = true;  // the config read at the start may be the old one
    if (phase_ != Phase::Running) return;
    // Answers to binds sent before the reload now belong to an old generation and are ignored.
    ++generation_;
    ours_.clear();
    // Held keys are let go and the bound set emptied before binding again, so nothing stays held
    // across the reload.
    keys_.ReleaseAll();
    keys_.Bind({});
    configStale_ = true;
    if (events_.log) events_.log("sway reloaded its config: its bindings are read and Keyvane's bound again");
    Next();
}

bool SwayBindings::ReadConfig(const std::optional<std::string>& answer) {
    const auto text = answer ? sway::ReadConfigText(*answer) : std::nullopt;
    if (!text) return false;
    // The config's include lines are resolved with sway's own files, arguments, working directory
    // and environment, found through the peer's pid.
    SwayFiles files(PeerProcess(*commands_));
    const std::string main = sway::MainConfigPath(files.Args(), files.Cwd(), files);
    config_ = sway::ReadUserConfig(*text, main, files);
    if (!events_.log) return true;
    events_.log("sway: its config (" + (main.empty() ? std::string("file not found") : main) + ") has " +
                std::to_string(config_.bindings.size()) + " binding(s) of a single key in the default mode");
    if (config_.bindcodes > 0) {
        events_.log("sway: " + std::to_string(config_.bindcodes) +
                    " bindcode line(s) of its config are not compared with the list (a key code names a key only "
                    "through the keymap)");
    }
    return true;
}

void SwayBindings::Next() {
    if (phase_ != Phase::Running) return;
    // A second request during a pass only sets again_, and PassDone starts the next pass once the
    // answers are in.
    if (passOpen_) {
        again_ = true;
        return;
    }
    passOpen_ = true;
    if (configStale_) {
        configStale_ = false;
        // The config is read again before planning. The pass is closed whether or not the read
        // succeeds, and Next then plans with whichever config stands.
        Send(sway::kGetConfig, "", [this](const std::optional<std::string>& payload) {
            if (!ReadConfig(payload) && events_.log) {
                events_.log("sway's config after its reload does not read: the one read before stands");
            }
            passOpen_ = false;
            Next();
        });
        return;
    }
    // Cleared here because this pass plans from the latest wanted_.
    again_ = false;
    plan_ = sway::PlanBinding(wanted_, config_, ours_);
    refused_.clear();
    for (const Combination& c : wanted_) {
        const sway::UserBinding* user = sway::UserBindingOf(config_, c);
        if (user != nullptr && events_.log) {
            events_.log("sway: " + sway::BindsymKeys(c) + " left alone: the config binds it (" + user->line +
                        (user->file.empty() ? "" : ", in " + user->file) + ")");
        }
    }
    for (const Combination& c : plan_.unbind) {
        // Unbound combinations leave ours_ at once, without waiting for sway's answer.
        ours_.erase(c.id);
        Send(sway::kRunCommand, sway::UnbindCommands(c), [](const std::optional<std::string>&) {});
    }
    answersLeft_ = plan_.bind.size();
    // With nothing to bind, the pass is reported at once.
    if (answersLeft_ == 0) return PassDone();
    const unsigned generation = generation_;
    for (const Combination& c : plan_.bind) {
        Send(sway::kRunCommand, sway::BindCommands(c),
             [this, c, generation](const std::optional<std::string>& payload) {
                 const auto results = payload ? sway::ReadCommandResults(*payload) : std::nullopt;
                 // An answer that does not read, or that has no result, counts as refused, as does
                 // a failed result 0.
                 const bool pressed = results && !results->empty() && (*results)[0].success;
                 const bool released = results && results->size() > 1 && (*results)[1].success;
                 // An answer from before a reload is neither recorded nor refused, but it still
                 // counts toward answersLeft_.
                 if (generation == generation_ && pressed) {
                     ours_[c.id] = c;
                 } else if (generation == generation_) {
                     refused_[c.id] = !results           ? "sway's answer did not read"
                                      : results->empty() ? "sway refused it"
                                                         : "sway refused it: " + (*results)[0].error;
                     // A release binding alone would outlive Keyvane.
                     if (released) {
                         Send(sway::kRunCommand, "mode default unbindsym --release " + sway::BindsymKeys(c),
                              [](const std::optional<std::string>&) {});
                     }
                 }
                 if (--answersLeft_ == 0) PassDone();
             });
    }
}

void SwayBindings::PassDone() {
    passOpen_ = false;
    // A reload during the pass made its answers void: the pass after the reload reports.
    if (configStale_) return Next();
    // Granted combinations are listed in the order of wanted_. The report's reasons are the
    // plan's, with this pass's refusals added.
    std::vector<Combination> granted;
    for (const Combination& c : wanted_) {
        if (ours_.count(c.id) != 0) granted.push_back(c);
    }
    keys_.Bind(granted);
    BindReport report{granted, wanted_, false, wanted_.size(), plan_.why};
    report.why.insert(refused_.begin(), refused_.end());
    if (events_.bound) events_.bound(report);
    // When the list changed during the pass, a new pass begins at once with the list as it is now.
    if (again_) Next();
}

void SwayBindings::Over(const std::string& note, const std::string& line) {
    // Only a running object ends here; before that, StartFailed handles failures.
    if (phase_ != Phase::Running) return;
    phase_ = Phase::Over;
    Close();
    ours_.clear();
    keys_.ReleaseAll();
    keys_.Bind({});
    if (events_.log) events_.log(line);
    if (events_.state) events_.state(note);
}

void SwayBindings::Close() {
    deadline_.stop();
    pending_.clear();
    // Signals are dropped before abort, so abort's own disconnect does not call back into this
    // object. The sockets stay as children until it is deleted.
    for (QLocalSocket* socket : {commands_, listener_}) {
        if (socket == nullptr) continue;
        socket->disconnect(this);
        socket->abort();
    }
}

}  // namespace keyvane
