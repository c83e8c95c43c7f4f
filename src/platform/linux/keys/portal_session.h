// The desktop portal's global-shortcut session as one state machine, free of D-Bus, so that
// every answer a portal may give can be tried without one.
//
// Desktops implement the interface differently (KDE Plasma 5.27 binds what CreateSession
// carries and ignores BindShortcuts' list; GNOME binds once per session; a closed session's
// bindings may keep their keys). So one request is under way at a time; the shortcuts go to
// CreateSession as well as to BindShortcuts; a new binding closes the old session before it
// creates the next; a change that the desktop refuses is followed by binding again what was
// bound before.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/keys/desktop_bindings.h"

namespace keyvane::portal {

// A shortcut of an answer, with the keys the desktop gave it ("" when it says none).
struct GrantedShortcut {
    std::string id;
    std::string keys;
    bool operator==(const GrantedShortcut&) const = default;
};

// The `shortcuts` of an answer.
struct Listed {
    bool present = false;
    std::vector<GrantedShortcut> shortcuts;
    std::string wrongType;  // not empty: present, but of this type rather than a(sa{sv})
};

// The calls the session makes. Each is answered through the PortalSession method its comment
// names, with the request number it was given; an answer to any other number is stale.
class Calls {
public:
    // Registers the program and asks the interface's version: OnVersion.
    virtual void AskVersion(unsigned request) = 0;
    // OnCreated or OnFailed. Returns the path the session will have: it may be open from
    // now on, whatever the answer.
    virtual std::string CreateSession(unsigned request, const std::vector<Combination>& shortcuts) = 0;
    // OnBound or OnFailed.
    virtual void BindShortcuts(unsigned request, const std::string& session,
                               const std::vector<Combination>& shortcuts) = 0;
    // OnClosed, whatever the answer (an error says that it was gone already).
    virtual void CloseSession(unsigned request, const std::string& session) = 0;

protected:
    ~Calls() = default;
};

class Session {
public:
    enum class Phase {
        Unstarted,  // nothing was asked for yet
        Unasked,    // the portal's version is to be asked: at start, after a restart or a failed ask
        Asking,
        Idle,  // nothing under way
        Closing,
        Creating,
        Binding,
        Lost,  // the portal went away; waiting for it to come back
        Off,   // it gives no shortcuts: the keys come from elsewhere
    };

    Session(Calls& calls, BoundKeys& keys, DesktopBindings::Events& events)
        : calls_(calls), keys_(keys), events_(events) {}

    // The list's combinations, at start and after every change.
    void Bind(const std::vector<Combination>& wanted);

    // Answers to the calls.
    void OnVersion(unsigned request, std::optional<unsigned> version, const std::string& why);
    void OnCreated(unsigned request, const std::string& session, const Listed& listed);
    void OnBound(unsigned request, const Listed& listed);
    void OnFailed(unsigned request, const std::string& why);
    void OnClosed(unsigned request);

    // The portal's owner on the bus: gone with none after it, replaced, or back after it was
    // gone. Its sessions and their bindings go with the old one.
    void OnPortalGone();
    void OnPortalReplaced();
    void OnPortalBack();

    // An activation of a session; false when it is none of the open session's shortcuts.
    bool OnActivated(const std::string& session, std::string_view id);
    // A release is honoured from any session of this run: the press may have come in one that
    // has closed since.
    void OnDeactivated(const std::string& session, std::string_view id);

    Phase CurrentPhase() const { return phase_; }
    // The session that may be open (created, not closed since); empty when none is.
    const std::string& OpenSession() const { return session_; }

private:
    // Takes the next step towards binding what the list wants, unless one is under way.
    void Next();
    void Ask();
    void Close();
    void Create(const std::vector<Combination>& shortcuts);
    void BindAsked();
    unsigned Start(Phase phase);
    bool Answers(unsigned request) const { return request != 0 && request == request_; }
    // The desktop granted `granted` of what was asked.
    void Granted(const std::vector<Combination>& granted);
    void RequestFailed(const std::string& why);
    // The portal went away or was replaced: nothing of it holds any more.
    void Forget();

    Calls& calls_;
    BoundKeys& keys_;
    DesktopBindings::Events& events_;
    Phase phase_ = Phase::Unstarted;
    unsigned request_ = 0;  // the request under way; 0 when none is
    unsigned serial_ = 0;
    std::string session_;
    std::set<std::string> sessions_;   // every session opened in this run
    std::vector<Combination> wanted_;  // what the list holds now
    std::vector<Combination> tried_;   // the last binding of the list asked for, granted or not
    std::vector<Combination> asking_;  // the binding under way
    // What the desktop granted last; none until the portal first opened a session, which
    // ends the start: a failure before then means that it gives no shortcuts at all.
    std::optional<std::vector<Combination>> bound_;
    // What was bound before a change that the desktop refused, to be bound again.
    std::optional<std::vector<Combination>> restore_;
};

}  // namespace keyvane::portal
