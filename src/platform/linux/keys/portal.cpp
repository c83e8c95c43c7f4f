/*
 * Carries the steps decided by portal::Session over the D-Bus session bus to the GlobalShortcuts
 * portal, and feeds the answers back to the session. The class implements the session's Calls with
 * asynchronous calls. It routes the portal's Response, Activated and Deactivated signals and
 * changes of the service's owner into the session. Only one request-object call is awaited at a
 * time: pending_ records it and deadline_ limits it. EndRequest clears both, so a late reply or
 * Response finds no match and is dropped. The first Bind connects everything; nothing is sent
 * before it.
 */
#include "platform/linux/keys/portal.h"

#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

#include <utility>

#include "platform/linux/keys/portal_wire.h"
#include "platform/linux/qt_text.h"

namespace keyvane {

using namespace portal;

PortalBindings::PortalBindings(std::string appId, Events events, int timeoutMs)
    : bus_(QDBusConnection::sessionBus()), appId_(std::move(appId)), events_(std::move(events)), timeoutMs_(timeoutMs) {
    RegisterTypes();
    deadline_.setSingleShot(true);
    // On timeout the request number and method are read before EndRequest resets pending_. The
    // seconds are whole by integer division: 2500 ms reads "2 s".
    connect(&deadline_, &QTimer::timeout, this, [this] {
        const unsigned request = pending_.request;
        const std::string why =
            "it did not answer " + U(pending_.method) + " within " + std::to_string(timeoutMs_ / 1000) + " s";
        EndRequest();
        session_.OnFailed(request, why);
    });
}

PortalBindings::~PortalBindings() {
    // Stops listening, then closes a possibly open session without waiting for a reply, because
    // the object is going away.
    EndRequest();
    const std::string& open = session_.OpenSession();
    if (!open.empty()) bus_.send(QDBusMessage::createMethodCall(kService, Q(open), kSession, "Close"));
}

void PortalBindings::Bind(const std::vector<Combination>& wanted) {
    // Only the first Bind connects the signals and the owner watcher. Without a bus it reports
    // unavailable once and returns; later calls then skip the session because the bus is still
    // unconnected.
    if (!started_) {
        started_ = true;
        if (!bus_.isConnected()) {
            if (events_.unavailable) events_.unavailable("there is no D-Bus session bus", false);
            return;
        }
        bus_.connect(kService, kPath, kShortcuts, "Activated", this, SLOT(OnActivated(QDBusMessage)));
        bus_.connect(kService, kPath, kShortcuts, "Deactivated", this, SLOT(OnDeactivated(QDBusMessage)));
        // Watching the owner lets a portal that stops or restarts be handled by the session.
        owner_ = new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(owner_, &QDBusServiceWatcher::serviceOwnerChanged, this, &PortalBindings::OnOwnerChanged);
    }
    if (bus_.isConnected()) session_.Bind(wanted);
}

void PortalBindings::Send(const QDBusMessage& call, std::function<void(const QDBusMessage&)> then) {
    // The watcher is parented to this object and deletes itself after its reply. `then` gets the
    // reply, or the error message the call produced.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, timeoutMs_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [then = std::move(then)](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        then(w->reply());
    });
}

void PortalBindings::AskVersion(unsigned request) {
    // A program outside a sandbox tells the portal who it is, before any other call; a portal
    // without the registry (before 1.20) answers with an error, which changes nothing.
    QDBusMessage reg =
        QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.host.portal.Registry", "Register");
    // Register takes the app id and an empty options map; its answer is ignored.
    reg << Q(appId_) << QVariantMap();
    Send(reg, [](const QDBusMessage&) {});
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.DBus.Properties", "Get");
    get << kShortcuts << QString("version");
    // ReadVersion turns the reply, or its error, into a number or a reason. The request number
    // lets the session drop the answer if it is stale.
    Send(get, [this, request](const QDBusMessage& reply) {
        const Version version = ReadVersion(reply);
        session_.OnVersion(request, version.number, version.why);
    });
}

std::string PortalBindings::CreateSession(unsigned request, const std::vector<Combination>& shortcuts) {
    // The token is unique within the run through serial_, and the portal derives the request
    // object's path from it. That lets SendRequest listen on the path before the call goes out.
    const QString token = "keyvane_c" + QString::number(++serial_);
    // The shortcuts come with the session too: the early form of the interface, which KDE
    // Plasma 5.27 implements behind xdg-desktop-portal 1.16; later portals drop the option.
    QDBusMessage create = QDBusMessage::createMethodCall(kService, kPath, kShortcuts, "CreateSession");
    create << QVariantMap{{"handle_token", token},
                          {"session_handle_token", kSessionToken},
                          {"shortcuts", QVariant::fromValue(ShortcutsOf(shortcuts))}};
    SendRequest(request, create, token, shortcuts.size());
    // Returns the path the session will have, built from the bus's unique name and kSessionToken.
    // This is needed because the session may be open whatever the answer, so it can be closed
    // later.
    return U(SessionPath(bus_.baseService()));
}

void PortalBindings::BindShortcuts(unsigned request, const std::string& session,
                                   const std::vector<Combination>& shortcuts) {
    const QString token = "keyvane_b" + QString::number(++serial_);
    QDBusMessage bind = QDBusMessage::createMethodCall(kService, kPath, kShortcuts, "BindShortcuts");
    // The arguments are the session handle, the shortcuts, an empty parent-window string, and
    // options carrying the token.
    bind << QVariant::fromValue(QDBusObjectPath(Q(session))) << QVariant::fromValue(ShortcutsOf(shortcuts)) << QString()
         << QVariantMap{{"handle_token", token}};
    SendRequest(request, bind, token, shortcuts.size());
}

void PortalBindings::CloseSession(unsigned request, const std::string& session) {
    // The reply's type is ignored: OnClosed follows both success and error, as Calls requires.
    Send(QDBusMessage::createMethodCall(kService, Q(session), kSession, "Close"),
         [this, request](const QDBusMessage&) { session_.OnClosed(request); });
}

void PortalBindings::ListenForResponse(bool listen) {
    // With no pending path there is no subscription to add or remove.
    if (pending_.path.isEmpty()) return;
    if (listen) {
        bus_.connect(kService, pending_.path, kRequest, "Response", this, SLOT(OnResponse(QDBusMessage)));
    } else {
        bus_.disconnect(kService, pending_.path, kRequest, "Response", this, SLOT(OnResponse(QDBusMessage)));
    }
}

void PortalBindings::SendRequest(unsigned request, QDBusMessage call, const QString& token, std::size_t asked) {
    // Any earlier request is dropped first, so only one Response is awaited and its timer
    // restarts.
    EndRequest();
    // Listening from before the call: the answer may come before the call's reply.
    pending_ = {request, call.member(), RequestPath(bus_.baseService(), token), asked};
    ListenForResponse(true);
    deadline_.start(timeoutMs_);
    Send(call, [this, request, call](const QDBusMessage& reply) {
        if (pending_.request != request) return;  // answered or given up meanwhile
        std::string failure;
        // An error reply, or a reply that is not a single object path, ends the request as failed.
        if (reply.type() != QDBusMessage::ReplyMessage) {
            failure = CallError(call, reply);
        } else if (reply.signature() != "o") {
            failure = "it answered " + U(call.member()) + " with the type " + U(reply.signature());
        }
        if (!failure.empty()) {
            EndRequest();
            return session_.OnFailed(request, failure);
        }
        // An older portal may choose its own path for the request.
        const QString handle = reply.arguments().first().value<QDBusObjectPath>().path();
        // If the portal chose a different path, the Response subscription moves to it. An empty or
        // matching path leaves the subscription as it is.
        if (handle.isEmpty() || handle == pending_.path) return;
        ListenForResponse(false);
        pending_.path = handle;
        ListenForResponse(true);
    });
}

void PortalBindings::EndRequest() {
    // Disconnects while pending_.path still holds the path; clearing pending_ first would leave
    // the old subscription connected.
    ListenForResponse(false);
    pending_ = {};
    deadline_.stop();
}

void PortalBindings::OnResponse(const QDBusMessage& message) {
    // Ignores a Response when no request is under way, or when it arrives on another request's
    // path.
    if (pending_.request == 0 || message.path() != pending_.path) return;
    const unsigned request = pending_.request;
    const QString method = pending_.method;
    // The bound on how many listed shortcuts are read comes from the number asked, and is taken
    // before EndRequest clears pending_.
    const std::size_t limit = ListedLimit(pending_.asked);
    EndRequest();
    // A Response carries a response code and a results map; any other signature fails the request.
    if (message.signature() != "ua{sv}") {
        return session_.OnFailed(request, "its answer to " + U(method) + " has the type " + U(message.signature()));
    }
    const unsigned code = message.arguments()[0].toUInt();
    const auto results = qdbus_cast<QVariantMap>(message.arguments()[1]);
    const bool creating = method == QLatin1String("CreateSession");
    // A non-zero code is a refusal, worded after the method that was refused.
    if (code != 0) {
        return session_.OnFailed(
            request, (creating ? "it would not open a shortcut session: " : "it would not bind the shortcuts: ") +
                         Refusal(code));
    }
    if (creating) {
        // A created session's handle comes from the results. An empty handle is treated as a
        // failure by OnCreated.
        session_.OnCreated(request, SessionHandle(results), ReadListed(results, limit));
    } else {
        session_.OnBound(request, ReadListed(results, limit));
    }
}

void PortalBindings::OnOwnerChanged(const QString&, const QString& oldOwner, const QString& newOwner) {
    // A previous owner means the portal was there. The request is ended and the session told it is
    // gone if no owner follows, or replaced if a new one does. An owner appearing where none was
    // means the portal is back.
    if (!oldOwner.isEmpty()) {
        EndRequest();
        if (newOwner.isEmpty()) {
            session_.OnPortalGone();
        } else {
            session_.OnPortalReplaced();
        }
    } else if (!newOwner.isEmpty()) {
        session_.OnPortalBack();
    }
}

void PortalBindings::OnActivated(const QDBusMessage& message) {
    // The expected arguments are the session path, the shortcut id, a timestamp and an options
    // map. Other shapes are dropped.
    if (message.signature() != "osta{sv}") return;
    const QList<QVariant> args = message.arguments();
    // The activation token is kept only for an activation the session accepted. A missing or
    // non-string token clears the stored one.
    if (!session_.OnActivated(U(args[0].value<QDBusObjectPath>().path()), U(args[1].toString()))) return;
    const QVariant token = qdbus_cast<QVariantMap>(args[3]).value("activation_token");
    token_ = token.userType() == QMetaType::QString ? U(token.toString()) : std::string();
}

void PortalBindings::OnDeactivated(const QDBusMessage& message) {
    if (message.signature() != "osta{sv}") return;
    const QList<QVariant> args = message.arguments();
    session_.OnDeactivated(U(args[0].value<QDBusObjectPath>().path()), U(args[1].toString()));
}

// Hands the token out once; a second call returns an empty string until the next activation.
std::string PortalBindings::TakeActivationToken() { return std::exchange(token_, std::string()); }

}  // namespace keyvane
