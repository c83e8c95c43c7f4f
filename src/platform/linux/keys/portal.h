// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts), the
// way a Wayland compositor hands keys to a program whose windows do not have the focus.
// Every combination of the table is bound as one shortcut; its activations hold its keys
// down in a BoundKeys that the tick reads like any keyboard.
//
// Desktops implement the interface differently (KDE Plasma 5.27 binds what CreateSession
// carries and ignores BindShortcuts' list; GNOME binds once per session; a closed session's
// bindings may keep their keys). So the client keeps one session token for the run, passes
// the shortcuts to CreateSession as well as to BindShortcuts, and moves to a new binding by
// closing the old session before it creates the new one. Nothing here blocks: every call is
// answered through the event loop, and every request has a time limit.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/shell.h"
#include "platform/services.h"
#include "watcher/bindings.h"

class QDBusServiceWatcher;

namespace keyvane {

// What the portal client tells the program.
struct PortalEvents {
    // At start, before anything was bound: no portal runs or it has no global shortcuts
    // (`failed` false), or it would not open a session (`failed` true). The keys must come
    // from elsewhere.
    std::function<void(const std::string& why, bool failed)> unavailable;
    // Something the user should be told, in a box that holds nothing up.
    std::function<void(const std::string& text)> tell;
    // What is bound now, in a line for the tray's tooltip.
    std::function<void(const std::string& note)> state;
};

class PortalShortcuts : public QObject, public KeyboardState, public ShortcutBinder, public ActivationTokens {
    Q_OBJECT

public:
    // `timeoutMs`: how long each answer of the portal is waited for; a desktop may first ask
    // the user.
    PortalShortcuts(std::string appId, Locale& locale, PortalEvents events, int timeoutMs);
    ~PortalShortcuts() override;

    void WalkStarting() override { keys_.WalkStarting(); }
    void Refresh() override { keys_.Refresh(); }
    bool IsDown(int vk) override { return keys_.IsDown(vk); }
    bool AnyKeyDown() override { return keys_.AnyKeyDown(); }

    // Binds every combination of the table. The first call starts the portal: its answer
    // decides whether the keys come from here at all (PortalEvents::unavailable).
    void Bind(const ShortcutTable& table) override;

    std::string TakeActivationToken() override;

private slots:
    void OnResponse(const QDBusMessage& message);
    void OnActivated(const QDBusMessage& message);
    void OnDeactivated(const QDBusMessage& message);
    void OnOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    enum class Stage { Idle, Asking, Closing, Creating, Binding };
    // Takes the next step towards binding what the list wants, unless one is under way.
    void Next();
    void Ask();  // registers the program and reads the interface's version
    void CloseSession();
    void CreateSession(const std::vector<Combination>& shortcuts);
    void BindShortcuts();
    // Sends a call whose answer comes as the Response of a request object.
    void Request(Stage stage, QDBusMessage call, const QString& token);
    void RequestFailed(const std::string& why);
    void OnCreated(unsigned code, const QVariantMap& results);
    void OnBound(unsigned code, const QVariantMap& results);
    // The desktop granted `granted` of what was asked.
    void Granted(const std::vector<Combination>& granted);
    void Fail(const std::string& why);
    // Forgets the portal's state: it went away or was replaced.
    void Forget();
    void Done();  // the request under way is over
    // Calls `then` with the reply of `call` unless the portal changed in between.
    void Call(const QDBusMessage& call, std::function<void(const QDBusMessage&)> then);

    QDBusConnection bus_;
    std::string appId_;
    Locale& locale_;
    PortalEvents events_;
    int timeoutMs_;
    BoundKeys keys_;
    QDBusServiceWatcher* owner_ = nullptr;

    bool started_ = false;     // Bind has been called
    bool asked_ = false;       // the portal answered its version
    bool gaveUp_ = false;      // it is not there: the keys come from elsewhere
    bool everAsked_ = false;   // the portal answered once in this run
    bool everBound_ = false;   // a session was opened in this run
    bool triedFirst_ = false;  // the start's session was asked for
    bool lost_ = false;        // the portal went away and has not come back
    unsigned epoch_ = 0;       // grows whenever the portal's state is forgotten
    Stage stage_ = Stage::Idle;
    QTimer deadline_;  // of the request under way
    QString request_;  // its path, whose Response is awaited
    // The session of our token, open or maybe open (created, not closed since); empty when
    // none is.
    QString session_;
    std::set<QString> sessions_;       // every session opened in this run, for late releases
    std::vector<Combination> wanted_;  // what the list holds now
    std::vector<Combination> tried_;   // the last binding asked for, granted or not
    std::vector<Combination> asking_;  // the binding under way
    std::vector<Combination> bound_;   // what the desktop granted last
    bool restoring_ = false;           // binding again what was bound before a refused change
    std::string toldMissing_;          // the combinations last reported as not bound
    std::string token_;
    unsigned serial_ = 0;
};

}  // namespace keyvane
