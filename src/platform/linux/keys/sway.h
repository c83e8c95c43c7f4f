// Shortcuts through sway's IPC socket ($SWAYSOCK): each combination bound in sway's default
// mode as two bindings of Keyvane's own, a press and a release, whose commands do nothing
// (`nop keyvane:<id>`, `nop keyvane:<id>:up`) and which sway reports to a client subscribed to
// its binding events. A combination that the user's config binds is left alone. Bound again
// after sway reloads its config (which drops every binding made at run time); unbound at a
// clean exit.
//
// Holding: the press binding repeats at the key repeat rate for as long as the combination is
// held (it is bound without --no-repeat), and the release binding ends the hold. sway drops a
// release binding when another key goes down during the hold, but that key also stops the
// repeats: BoundKeys lets the combination go 0.5 s after the last one, so a lost release never
// holds the keys for good.
//
// Nothing here blocks: two non-blocking connections, one for commands (answered in order)
// and one for events; every answer is awaited with a time limit. Only the destructor waits,
// briefly, for sway to take the unbinding.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/keys/desktop_bindings.h"
#include "platform/linux/keys/sway_config.h"
#include "platform/linux/keys/sway_ipc.h"

class QLocalSocket;

namespace keyvane {

namespace sway {

// One binding pass: what to bind, which of ours to unbind, and why the others are left out.
struct Plan {
    std::vector<Combination> bind;
    std::vector<Combination> unbind;
    std::map<std::string, std::string> why;
};
// `ours`: what Keyvane has bound in sway now, by id.
Plan PlanBinding(const std::vector<Combination>& wanted, const UserConfig& config,
                 const std::map<std::string, Combination>& ours);

// The commands of one combination, in the default mode whatever mode the user is in (sway
// puts a binding made at run time into the mode active at that moment otherwise).
std::string BindCommands(const Combination& c);
std::string UnbindCommands(const Combination& c);

}  // namespace sway

class SwayBindings : public QObject, public DesktopBindings {
public:
    // `socketPath`: $SWAYSOCK, "" when unset; `timeoutMs`: how long an answer is waited for.
    SwayBindings(std::string socketPath, Events events, int timeoutMs);
    // Unbinds every binding of Keyvane's own (none of the user's).
    ~SwayBindings() override;

    std::string Name() const override { return "sway"; }
    std::string Advice() const override {
        return "Give those rows other keys in Keyvane, or free the keys in your sway config and reload it (Keyvane "
               "binds again after every reload). sway lists no bindings: the tray icon's tooltip says how many "
               "Keyvane holds. To read the keys from X11 (XWayland) instead, start Keyvane with KEYVANE_KEYS=x11.";
    }
    void Bind(const std::vector<Combination>& wanted) override;

private:
    enum class Phase { Unstarted, Starting, Running, Over };
    using Answer = std::function<void(const std::optional<std::string>& payload)>;

    void Start();
    void StartFailed(const std::string& why, bool failed);
    void Started();
    // Takes the next step: reads the config again after a reload, or binds what the list holds.
    void Next();
    void Send(std::uint32_t type, const std::string& payload, Answer then);
    void OnCommandBytes();
    void OnEventBytes();
    void OnEvent(const sway::Message& message);
    void OnReload();
    // Reads the config that GET_CONFIG answered, and the files it includes; false, and the
    // config read before stands, where the answer does not read.
    bool ReadConfig(const std::optional<std::string>& answer);
    void PassDone();
    // sway is gone or does not answer: nothing is bound any more.
    void Over(const std::string& note, const std::string& line);
    void Close();

    std::string path_;
    Events events_;
    int timeoutMs_;
    Phase phase_ = Phase::Unstarted;
    QLocalSocket* commands_ = nullptr;  // owned by this object, as Qt children
    QLocalSocket* listener_ = nullptr;
    sway::FrameReader commandFrames_, eventFrames_;
    struct Pending {
        std::uint32_t type;
        Answer then;
    };
    std::deque<Pending> pending_;  // answers awaited on the command connection, in order
    QTimer deadline_;              // for the oldest of them, and for the start
    bool late_ = false;            // an answer took longer than the time limit (told once)
    bool subscribed_ = false;
    bool configRead_ = false;
    bool configStale_ = false;  // sway reloaded: its config is to be read again
    bool passOpen_ = false;     // a binding pass awaits answers
    bool again_ = false;        // the list changed during the pass
    std::size_t answersLeft_ = 0;
    unsigned generation_ = 0;  // of sway's config: a reload makes what was bound before void
    std::vector<Combination> wanted_;
    sway::UserConfig config_;
    std::map<std::string, Combination> ours_;  // bound in sway now, by id
    sway::Plan plan_;                          // of the pass under way
    std::map<std::string, std::string> refused_;
};

}  // namespace keyvane
