// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts), the
// way a Wayland compositor hands keys to a program whose windows do not have the focus. The
// session's steps are decided by portal::Session; this carries them over D-Bus. Nothing here
// blocks: every call is answered through the event loop, and every request has a time limit.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "platform/linux/keys/desktop_bindings.h"
#include "platform/linux/keys/portal_session.h"

class QDBusServiceWatcher;

namespace keyvane {

class PortalBindings : public QObject, public DesktopBindings, private portal::Calls {
    Q_OBJECT

public:
    // `appId`: the name the portal knows the program by; `timeoutMs`: how long each answer
    // is waited for (a desktop may first ask the user).
    PortalBindings(std::string appId, Events events, int timeoutMs);
    ~PortalBindings() override;

    std::string Name() const override { return "the desktop portal"; }
    std::string Advice() const override {
        return "These do nothing until the desktop binds them: give them keys in the desktop's shortcut settings "
               "(KDE Plasma: System Settings, Shortcuts, under Keyvane), or start Keyvane with KEYVANE_KEYS=x11 to "
               "read the keys from X11 (XWayland) instead.";
    }
    void Bind(const std::vector<Combination>& wanted) override;
    std::string TakeActivationToken() override;

private slots:
    void OnResponse(const QDBusMessage& message);
    void OnActivated(const QDBusMessage& message);
    void OnDeactivated(const QDBusMessage& message);
    void OnOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    void AskVersion(unsigned request) override;
    std::string CreateSession(unsigned request, const std::vector<Combination>& shortcuts) override;
    void BindShortcuts(unsigned request, const std::string& session,
                       const std::vector<Combination>& shortcuts) override;
    void CloseSession(unsigned request, const std::string& session) override;

    // Sends a call whose answer comes as the Response of a request object.
    void SendRequest(unsigned request, QDBusMessage call, const QString& token, std::size_t asked);
    // Stops waiting for the Response of the request under way.
    void EndRequest();
    // Sends a call without waiting; `then` gets its reply.
    void Send(const QDBusMessage& call, std::function<void(const QDBusMessage&)> then);
    void ListenForResponse(bool listen);

    QDBusConnection bus_;
    std::string appId_;
    Events events_;
    int timeoutMs_;
    portal::Session session_{*this, keys_, events_};
    bool started_ = false;
    QDBusServiceWatcher* owner_ = nullptr;
    // The request whose Response is awaited.
    struct Pending {
        unsigned request = 0;  // 0: none
        QString method;
        QString path;
        std::size_t asked = 0;  // shortcuts
    } pending_;
    QTimer deadline_;
    std::string token_;
    unsigned serial_ = 0;  // of the request objects' tokens
};

}  // namespace keyvane
