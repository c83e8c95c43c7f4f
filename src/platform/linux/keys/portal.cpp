#include "platform/linux/keys/portal.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <utility>

#include "platform/linux/qt_text.h"
#include "store/table.h"

namespace {

// One element of the a(sa{sv}) lists of BindShortcuts and its answers.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& arg, const PortalShortcut& s) {
    arg.beginStructure();
    arg << s.id << s.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PortalShortcut& s) {
    arg.beginStructure();
    arg >> s.id >> s.properties;
    arg.endStructure();
    return arg;
}

}  // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace keyvane {

namespace {

const QString kService = "org.freedesktop.portal.Desktop";
const QString kPath = "/org/freedesktop/portal/desktop";
const QString kShortcuts = "org.freedesktop.portal.GlobalShortcuts";
const QString kRequest = "org.freedesktop.portal.Request";

void RegisterTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    (void)done;
}

// Where the portal puts the request with this token: the caller's unique name without its
// ':' and with '_' for '.'.
QString RequestPath(const QDBusConnection& bus, const QString& token) {
    QString sender = bus.baseService();
    if (sender.startsWith(':')) sender.remove(0, 1);
    sender.replace('.', '_');
    return kPath + "/request/" + sender + "/" + token;
}

QDBusMessage ShortcutsCall(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kShortcuts, method);
}

bool ConnectResponse(QDBusConnection& bus, const QString& path, PortalResponse* to) {
    return bus.connect(kService, path, kRequest, "Response", to, SLOT(OnResponse(QDBusMessage)));
}

void DisconnectResponse(QDBusConnection& bus, const QString& path, PortalResponse* from) {
    bus.disconnect(kService, path, kRequest, "Response", from, SLOT(OnResponse(QDBusMessage)));
}

std::string Text(const QString& s) { return s.toStdString(); }

// The session in a CreateSession answer: a string, or an object path from some portals.
QString SessionHandle(const QVariantMap& results) {
    const QString text = results.value("session_handle").toString();
    return !text.isEmpty() ? text : qdbus_cast<QDBusObjectPath>(results.value("session_handle")).path();
}

// What a Response code means, for the user.
std::string Refusal(unsigned code) {
    if (code == 1) return "the request was cancelled (response 1)";
    return "the portal ended the request (response " + std::to_string(code) + ")";
}

std::string CallError(const QString& method, const QDBusMessage& reply) {
    return Text(method) + " failed: " + Text(reply.errorName()) +
           (reply.errorMessage().isEmpty() ? "" : " (" + Text(reply.errorMessage()) + ")");
}

// Sends a call that answers through the Response of a request object, listening there from
// before the call; the request's path, or empty with `error` set when the call itself fails.
QString SendRequest(QDBusConnection& bus, const QDBusMessage& call, const QString& token, PortalResponse* to,
                    std::string& error, int timeoutMs = -1) {
    QString path = RequestPath(bus, token);
    ConnectResponse(bus, path, to);
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        DisconnectResponse(bus, path, to);
        error = CallError(call.member(), reply);
        return {};
    }
    // An older portal may choose its own path for the request.
    const QString handle = qdbus_cast<QDBusObjectPath>(reply.arguments().value(0)).path();
    if (!handle.isEmpty() && handle != path) {
        DisconnectResponse(bus, path, to);
        ConnectResponse(bus, handle, to);
        path = handle;
    }
    return path;
}

}  // namespace

void PortalResponse::OnResponse(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2 || !onResponse) return;
    onResponse(args[0].toUInt(), qdbus_cast<QVariantMap>(args[1]));
}

PortalStart StartPortal(const std::string& appId, int timeoutMs) {
    RegisterTypes();
    PortalStart start;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        start.why = "there is no D-Bus session bus";
        return start;
    }
    // A program outside a sandbox tells the portal who it is, before any other call; a portal
    // without the registry finds out from the desktop file of the window's application id.
    QDBusMessage reg =
        QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.host.portal.Registry", "Register");
    reg << QString::fromStdString(appId) << QVariantMap();
    bus.call(reg, QDBus::Block, timeoutMs);  // UnknownInterface and the like are fine

    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.DBus.Properties", "Get");
    get << kShortcuts << QString("version");
    const QDBusMessage version = bus.call(get, QDBus::Block, timeoutMs);
    if (version.type() != QDBusMessage::ReplyMessage || version.arguments().isEmpty()) {
        const QString name = version.errorName();
        start.why =
            name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner"
                ? "no desktop portal runs on the session bus"
                : "the desktop portal offers no global shortcuts (" + Text(name) + ")";
        return start;
    }
    start.version = qdbus_cast<QDBusVariant>(version.arguments().first()).variant().toUInt();
    if (start.version == 0) start.version = version.arguments().first().toUInt();

    start.outcome = PortalStart::Outcome::Failed;
    const QString token = "keyvane_start";
    PortalResponse response;
    QEventLoop loop;
    bool answered = false;
    unsigned code = 0;
    QVariantMap results;
    response.onResponse = [&](unsigned c, const QVariantMap& r) {
        answered = true;
        code = c;
        results = r;
        loop.quit();
    };
    QDBusMessage create = ShortcutsCall("CreateSession");
    create << QVariantMap{{"handle_token", token}, {"session_handle_token", "keyvane_start"}};
    const QString request = SendRequest(bus, create, token, &response, start.why, timeoutMs);
    if (request.isEmpty()) return start;
    if (!answered) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    DisconnectResponse(bus, request, &response);
    if (!answered) {
        start.why = "the portal did not answer CreateSession within " + std::to_string(timeoutMs / 1000) + " s";
    } else if (code != 0) {
        start.why = "it would not open a shortcut session: " + Refusal(code);
    } else if (SessionHandle(results).isEmpty()) {
        start.why = "its answer to CreateSession holds no session";
    } else {
        start.outcome = PortalStart::Outcome::Ready;
        start.session = SessionHandle(results);
    }
    return start;
}

PortalShortcuts::PortalShortcuts(const QString& session, Locale& locale,
                                 std::function<void(const std::string&)> onFailure)
    : bus_(QDBusConnection::sessionBus()), locale_(locale), onFailure_(std::move(onFailure)), session_(session) {
    RegisterTypes();
    response_.onResponse = [this](unsigned code, const QVariantMap& results) { OnResponse(code, results); };
    bus_.connect(kService, kPath, kShortcuts, "Activated", this, SLOT(OnActivated(QDBusMessage)));
    bus_.connect(kService, kPath, kShortcuts, "Deactivated", this, SLOT(OnDeactivated(QDBusMessage)));
}

PortalShortcuts::~PortalShortcuts() {
    if (!request_.isEmpty()) DisconnectResponse(bus_, request_, &response_);
    if (!candidate_.isEmpty() && candidate_ != session_) CloseSession(candidate_);
    CloseSession(session_);
}

void PortalShortcuts::Bind(const ShortcutTable& table) {
    wanted_ = TableCombinations(table, locale_.DecimalSeparator());
    told_ = true;
    Next();
}

// One request at a time; a change that comes while one is under way is bound after it.
void PortalShortcuts::Next() {
    if (stage_ != Stage::Idle || !told_) return;
    if (!freshSession_ && wanted_ == tried_) return;
    if (wanted_.empty()) {
        // Nothing to bind: a session with bindings goes; the start's own waits for rows.
        if (!freshSession_) {
            CloseSession(session_);
            session_.clear();
            tried_.clear();
        }
        bound_.clear();
        keys_.Bind(bound_);
        return;
    }
    tried_ = wanted_;
    if (freshSession_) {
        // The start's session has bound nothing yet: it takes the first binding.
        freshSession_ = false;
        candidate_ = session_;
        BindShortcuts();
    } else {
        CreateSession();  // a session binds once: a new table needs a new one
    }
}

bool PortalShortcuts::Request(const QDBusMessage& call, const QString& token) {
    std::string error;
    request_ = SendRequest(bus_, call, token, &response_, error);
    if (request_.isEmpty()) Fail(error);
    return !request_.isEmpty();
}

void PortalShortcuts::CreateSession() {
    stage_ = Stage::Creating;
    const QString n = QString::number(++serial_);
    QDBusMessage create = ShortcutsCall("CreateSession");
    create << QVariantMap{{"handle_token", "keyvane_c" + n}, {"session_handle_token", "keyvane_s" + n}};
    Request(create, "keyvane_c" + n);
}

void PortalShortcuts::BindShortcuts() {
    stage_ = Stage::Binding;
    binding_ = tried_;
    QList<PortalShortcut> list;
    for (const Combination& c : binding_) {
        const QString description = c.description.empty() ? Q(c.id) : Q(c.description);
        list.push_back({Q(c.id), {{"description", description}, {"preferred_trigger", Q(c.trigger)}}});
    }
    const QString n = QString::number(++serial_);
    QDBusMessage bind = ShortcutsCall("BindShortcuts");
    bind << QVariant::fromValue(QDBusObjectPath(candidate_)) << QVariant::fromValue(list) << QString()
         << QVariantMap{{"handle_token", "keyvane_b" + n}};
    Request(bind, "keyvane_b" + n);
}

void PortalShortcuts::OnResponse(unsigned code, const QVariantMap& results) {
    DisconnectResponse(bus_, request_, &response_);
    request_.clear();
    const Stage stage = stage_;
    stage_ = Stage::Idle;
    if (stage == Stage::Creating) {
        const QString session = SessionHandle(results);
        if (code != 0 || session.isEmpty()) {
            Fail(code != 0 ? "it would not open a shortcut session: " + Refusal(code)
                           : "its answer to CreateSession holds no session");
            return Next();
        }
        candidate_ = session;
        BindShortcuts();
        return;
    }
    if (stage != Stage::Binding) return;
    if (code != 0) {
        if (candidate_ != session_) CloseSession(candidate_);
        candidate_.clear();
        Fail("it would not bind the shortcuts: " + Refusal(code));
        return Next();
    }
    // The portal may bind fewer than asked for: only those can fire.
    std::vector<Combination> granted = binding_;
    std::string told;  // each binding with the keys the desktop gave it, for the user
    if (results.contains("shortcuts")) {
        const auto list = qdbus_cast<QList<PortalShortcut>>(results.value("shortcuts"));
        granted.clear();
        for (const Combination& c : binding_) {
            for (const PortalShortcut& s : list) {
                if (s.id != Q(c.id)) continue;
                granted.push_back(c);
                const QString keys = s.properties.value("trigger_description").toString();
                told += "\n  " + c.id + ": " + (keys.isEmpty() ? "(no keys given)" : Text(keys));
            }
        }
    }
    if (candidate_ != session_) CloseSession(session_);
    session_ = candidate_;
    candidate_.clear();
    bound_ = std::move(granted);
    keys_.Bind(bound_);
    std::printf("Keyvane: %zu of %zu shortcut(s) bound by the desktop portal%s\n", bound_.size(), binding_.size(),
                told.c_str());
    std::fflush(stdout);
    Next();
}

void PortalShortcuts::CloseSession(const QString& session) {
    if (session.isEmpty()) return;
    bus_.call(QDBusMessage::createMethodCall(kService, session, "org.freedesktop.portal.Session", "Close"),
              QDBus::NoBlock);
}

void PortalShortcuts::Fail(const std::string& why) {
    stage_ = Stage::Idle;
    std::string text = "The desktop portal did not take Keyvane's shortcuts: " + why + ".\n\n";
    text += bound_.empty() ? "Shortcuts will not work until it does; it is asked again after the next change of the "
                             "list. To read the keys from X11 (XWayland) instead, start Keyvane with "
                             "KEYVANE_KEYS=x11."
                           : "The combinations bound before keep working; new ones wait until the desktop takes "
                             "them (it is asked again at the next change of the list).";
    std::fprintf(stderr, "Keyvane: %s\n", text.c_str());
    if (onFailure_) onFailure_(text);
}

void PortalShortcuts::OnActivated(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2 || qdbus_cast<QDBusObjectPath>(args[0]).path() != session_) return;
    if (!keys_.Activate(Text(args[1].toString()))) return;
    const QVariantMap options = args.size() > 3 ? qdbus_cast<QVariantMap>(args[3]) : QVariantMap();
    token_ = Text(options.value("activation_token").toString());
    KeyWentDown();
}

void PortalShortcuts::OnDeactivated(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2 || qdbus_cast<QDBusObjectPath>(args[0]).path() != session_) return;
    keys_.Deactivate(Text(args[1].toString()));
}

std::string PortalShortcuts::TakeActivationToken() { return std::exchange(token_, std::string()); }

}  // namespace keyvane
