#include "platform/linux/keys/portal.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/linux/qt_text.h"
#include "store/table.h"
#include "store/text.h"

namespace {

// One element of the a(sa{sv}) lists of CreateSession, BindShortcuts and their answers.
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
const QString kSession = "org.freedesktop.portal.Session";
// One session token for the whole run, so that every session of ours is the same one to the
// desktop: KDE Plasma 5.27 names its shortcut component after it, and a component of another
// name could not take the keys that the closed one still holds.
const QString kSessionToken = "keyvane";

void RegisterTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    (void)done;
}

// The caller's part of the portal's object paths: its unique name without ':', '_' for '.'.
QString SenderPart(const QDBusConnection& bus) {
    QString sender = bus.baseService();
    if (sender.startsWith(':')) sender.remove(0, 1);
    return sender.replace('.', '_');
}

QString RequestPath(const QDBusConnection& bus, const QString& token) {
    return kPath + "/request/" + SenderPart(bus) + "/" + token;
}

QString SessionPath(const QDBusConnection& bus) { return kPath + "/session/" + SenderPart(bus) + "/" + kSessionToken; }

QDBusMessage ShortcutsCall(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kShortcuts, method);
}

std::string Text(const QString& s) { return s.toStdString(); }

QList<PortalShortcut> ShortcutList(const std::vector<Combination>& combinations) {
    QList<PortalShortcut> list;
    for (const Combination& c : combinations) {
        // Every desktop wants a description; KDE leaves out a shortcut without one.
        const QString description = c.description.empty() ? Q(c.id) : Q(c.description);
        list.push_back({Q(c.id), {{"description", description}, {"preferred_trigger", Q(c.trigger)}}});
    }
    return list;
}

// The `shortcuts` of an answer, when it has the interface's type a(sa{sv}).
bool ReadShortcuts(const QVariant& value, QList<PortalShortcut>& list, std::string& type) {
    if (value.userType() != qMetaTypeId<QDBusArgument>()) {
        type = value.typeName() != nullptr ? value.typeName() : "?";
        return false;
    }
    const auto arg = value.value<QDBusArgument>();
    type = Text(arg.currentSignature());
    if (arg.currentSignature() != "a(sa{sv})") return false;
    arg >> list;
    return true;
}

// The session of a CreateSession answer: a string as the interface says, or an object path
// from some portals; empty when it holds neither.
QString SessionHandle(const QVariantMap& results) {
    const QVariant handle = results.value("session_handle");
    if (handle.userType() == QMetaType::QString) return handle.toString();
    if (handle.userType() == qMetaTypeId<QDBusObjectPath>()) return handle.value<QDBusObjectPath>().path();
    if (handle.userType() == qMetaTypeId<QDBusArgument>()) {
        const auto arg = handle.value<QDBusArgument>();
        if (arg.currentSignature() == "o") return qdbus_cast<QDBusObjectPath>(arg).path();
    }
    return {};
}

// What a Response code means, for the user.
std::string Refusal(unsigned code) {
    if (code == 1) return "the request was cancelled (response 1)";
    return "the portal ended the request (response " + std::to_string(code) + ")";
}

std::string CallError(const QDBusMessage& call, const QDBusMessage& reply) {
    return Text(call.member()) + " failed: " + Text(reply.errorName()) +
           (reply.errorMessage().isEmpty() ? "" : " (" + Text(reply.errorMessage()) + ")");
}

// The combination as the list shows it, with its rows: "Shift-Ctrl-K (Probe, Twin)".
std::string Named(const Combination& c) {
    std::string text = VisibleText(ShortcutText(c.mods, c.key));
    if (!c.description.empty()) text += " (" + c.description + ")";
    return text;
}

}  // namespace

PortalShortcuts::PortalShortcuts(std::string appId, Locale& locale, PortalEvents events, int timeoutMs)
    : bus_(QDBusConnection::sessionBus()),
      appId_(std::move(appId)),
      locale_(locale),
      events_(std::move(events)),
      timeoutMs_(timeoutMs) {
    RegisterTypes();
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        const char* method = stage_ == Stage::Creating ? "CreateSession" : "BindShortcuts";
        RequestFailed("it did not answer " + std::string(method) + " within " + std::to_string(timeoutMs_ / 1000) +
                      " s");
    });
}

PortalShortcuts::~PortalShortcuts() {
    if (!request_.isEmpty()) {
        bus_.disconnect(kService, request_, kRequest, "Response", this, SLOT(OnResponse(QDBusMessage)));
    }
    if (!session_.isEmpty()) bus_.send(QDBusMessage::createMethodCall(kService, session_, kSession, "Close"));
}

void PortalShortcuts::Bind(const ShortcutTable& table) {
    wanted_ = TableCombinations(table, locale_.DecimalSeparator());
    if (!started_) {
        started_ = true;
        if (!bus_.isConnected()) {
            gaveUp_ = true;
            if (events_.unavailable) events_.unavailable("there is no D-Bus session bus", false);
            return;
        }
        bus_.connect(kService, kPath, kShortcuts, "Activated", this, SLOT(OnActivated(QDBusMessage)));
        bus_.connect(kService, kPath, kShortcuts, "Deactivated", this, SLOT(OnDeactivated(QDBusMessage)));
        owner_ = new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(owner_, &QDBusServiceWatcher::serviceOwnerChanged, this, &PortalShortcuts::OnOwnerChanged);
    }
    Next();
}

// One request at a time; a change that comes while one is under way is bound after it.
void PortalShortcuts::Next() {
    if (!started_ || gaveUp_ || lost_ || stage_ != Stage::Idle) return;
    if (!asked_) return Ask();
    // The first session is opened at start even for an empty list: whether the portal gives
    // shortcuts at all decides where the keys come from.
    const bool first = !everBound_ && !triedFirst_;
    if (!restoring_ && wanted_ == tried_ && !first) return;
    // A desktop may keep a session's keys, or refuse a second session of ours, while the old
    // one lives: the old session goes before the new one comes.
    if (!session_.isEmpty()) return CloseSession();
    const std::vector<Combination> goal = restoring_ ? bound_ : wanted_;
    if (!restoring_) tried_ = wanted_;
    triedFirst_ = true;
    if (goal.empty() && !first) {
        restoring_ = false;
        Granted({});
        return;
    }
    CreateSession(goal);
}

void PortalShortcuts::Call(const QDBusMessage& call, std::function<void(const QDBusMessage&)> then) {
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, timeoutMs_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, epoch = epoch_, then = std::move(then)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                if (epoch == epoch_) then(w->reply());
            });
}

void PortalShortcuts::Ask() {
    stage_ = Stage::Asking;
    // A program outside a sandbox tells the portal who it is, before any other call; a portal
    // without the registry (before 1.20) answers with an error, which changes nothing.
    QDBusMessage reg =
        QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.host.portal.Registry", "Register");
    reg << Q(appId_) << QVariantMap();
    Call(reg, [](const QDBusMessage&) {});
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.DBus.Properties", "Get");
    get << kShortcuts << QString("version");
    Call(get, [this](const QDBusMessage& reply) {
        stage_ = Stage::Idle;
        const QVariant version = reply.type() == QDBusMessage::ReplyMessage && reply.signature() == "v"
                                     ? reply.arguments().first().value<QDBusVariant>().variant()
                                     : QVariant();
        if (version.userType() != QMetaType::UInt) {
            const QString name = reply.errorName();
            const std::string why =
                name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
                        name == "org.freedesktop.DBus.Error.NameHasNoOwner"
                    ? "no desktop portal runs on the session bus"
                : reply.type() == QDBusMessage::ReplyMessage
                    ? "the desktop portal answered its GlobalShortcuts version with the type " + Text(reply.signature())
                    : "the desktop portal offers no global shortcuts (" + Text(name) + ")";
            if (!everAsked_) {
                gaveUp_ = true;
                if (events_.unavailable) events_.unavailable(why, false);
            } else {
                Fail(why);
            }
            return;
        }
        if (!everAsked_) std::printf("Keyvane: the desktop portal's GlobalShortcuts, version %u\n", version.toUInt());
        std::fflush(stdout);
        asked_ = everAsked_ = true;
        Next();
    });
}

void PortalShortcuts::CloseSession() {
    stage_ = Stage::Closing;
    keys_.ReleaseAll();  // the desktop sends no release for a closed session
    Call(QDBusMessage::createMethodCall(kService, session_, kSession, "Close"), [this](const QDBusMessage&) {
        // An error says that it was gone already.
        session_.clear();
        stage_ = Stage::Idle;
        Next();
    });
}

void PortalShortcuts::CreateSession(const std::vector<Combination>& shortcuts) {
    asking_ = shortcuts;
    const QString token = "keyvane_c" + QString::number(++serial_);
    // The shortcuts come with the session too: the early form of the interface, which KDE
    // Plasma 5.27 implements behind xdg-desktop-portal 1.16; later portals drop the option.
    QDBusMessage create = ShortcutsCall("CreateSession");
    create << QVariantMap{{"handle_token", token},
                          {"session_handle_token", kSessionToken},
                          {"shortcuts", QVariant::fromValue(ShortcutList(shortcuts))}};
    // Maybe open from now on, whatever the answer: it is closed before the next one.
    session_ = SessionPath(bus_);
    Request(Stage::Creating, create, token);
}

void PortalShortcuts::BindShortcuts() {
    const QString token = "keyvane_b" + QString::number(++serial_);
    QDBusMessage bind = ShortcutsCall("BindShortcuts");
    bind << QVariant::fromValue(QDBusObjectPath(session_)) << QVariant::fromValue(ShortcutList(asking_)) << QString()
         << QVariantMap{{"handle_token", token}};
    Request(Stage::Binding, bind, token);
}

void PortalShortcuts::Request(Stage stage, QDBusMessage call, const QString& token) {
    stage_ = stage;
    // Listening from before the call: the answer may come before the call's reply.
    request_ = RequestPath(bus_, token);
    bus_.connect(kService, request_, kRequest, "Response", this, SLOT(OnResponse(QDBusMessage)));
    deadline_.start(timeoutMs_);
    Call(call, [this, call, expected = request_](const QDBusMessage& reply) {
        if (request_ != expected) return;  // answered or given up meanwhile
        if (reply.type() != QDBusMessage::ReplyMessage) return RequestFailed(CallError(call, reply));
        if (reply.signature() != "o") {
            return RequestFailed("it answered " + Text(call.member()) + " with the type " + Text(reply.signature()));
        }
        // An older portal may choose its own path for the request.
        const QString handle = reply.arguments().first().value<QDBusObjectPath>().path();
        if (handle.isEmpty() || handle == request_) return;
        bus_.disconnect(kService, request_, kRequest, "Response", this, SLOT(OnResponse(QDBusMessage)));
        request_ = handle;
        bus_.connect(kService, request_, kRequest, "Response", this, SLOT(OnResponse(QDBusMessage)));
    });
}

void PortalShortcuts::Done() {
    if (!request_.isEmpty()) {
        bus_.disconnect(kService, request_, kRequest, "Response", this, SLOT(OnResponse(QDBusMessage)));
    }
    request_.clear();
    deadline_.stop();
    stage_ = Stage::Idle;
}

void PortalShortcuts::OnResponse(const QDBusMessage& message) {
    if (message.path() != request_ || (stage_ != Stage::Creating && stage_ != Stage::Binding)) return;
    const char* method = stage_ == Stage::Creating ? "CreateSession" : "BindShortcuts";
    if (message.signature() != "ua{sv}") {
        return RequestFailed("its answer to " + std::string(method) + " has the type " + Text(message.signature()));
    }
    const unsigned code = message.arguments()[0].toUInt();
    const auto results = qdbus_cast<QVariantMap>(message.arguments()[1]);
    if (stage_ == Stage::Creating) {
        OnCreated(code, results);
    } else {
        OnBound(code, results);
    }
}

void PortalShortcuts::OnCreated(unsigned code, const QVariantMap& results) {
    if (code != 0) return RequestFailed("it would not open a shortcut session: " + Refusal(code));
    const QString session = SessionHandle(results);
    if (session.isEmpty()) return RequestFailed("its answer to CreateSession holds no session");
    session_ = session;
    sessions_.insert(session);
    everBound_ = true;
    if (asking_.empty()) return Granted({});  // the start's session, with nothing to bind yet
    if (!results.contains("shortcuts")) return BindShortcuts();
    // A portal of the early form binds with the session and says what it bound; its
    // BindShortcuts would only open the desktop's settings.
    QList<PortalShortcut> list;
    std::string type;
    if (!ReadShortcuts(results.value("shortcuts"), list, type)) {
        return RequestFailed("its answer to CreateSession holds shortcuts of the type " + type);
    }
    std::vector<Combination> granted;
    for (const Combination& c : asking_) {
        if (std::any_of(list.begin(), list.end(), [&](const PortalShortcut& s) { return s.id == Q(c.id); })) {
            granted.push_back(c);
        }
    }
    Granted(granted);
}

void PortalShortcuts::OnBound(unsigned code, const QVariantMap& results) {
    if (code != 0) return RequestFailed("it would not bind the shortcuts: " + Refusal(code));
    // A portal may bind fewer than asked for: only those can fire. One that does not list
    // them has bound them all.
    if (!results.contains("shortcuts")) return Granted(asking_);
    QList<PortalShortcut> list;
    std::string type;
    if (!ReadShortcuts(results.value("shortcuts"), list, type)) {
        return RequestFailed("its answer to BindShortcuts holds shortcuts of the type " + type);
    }
    std::vector<Combination> granted;
    std::string told;  // each binding with the keys the desktop gave it, for the output
    for (const Combination& c : asking_) {
        for (const PortalShortcut& s : list) {
            if (s.id != Q(c.id)) continue;
            granted.push_back(c);
            const QVariant keys = s.properties.value("trigger_description");
            const QString text = keys.userType() == QMetaType::QString ? keys.toString() : QString();
            told += "\n  " + c.id + ": " + (text.isEmpty() ? "(no keys given)" : Text(text));
            break;
        }
    }
    if (!told.empty()) std::printf("Keyvane: the desktop's keys:%s\n", told.c_str());
    Granted(granted);
}

void PortalShortcuts::Granted(const std::vector<Combination>& granted) {
    Done();
    bound_ = granted;
    keys_.Bind(bound_);
    const bool restored = std::exchange(restoring_, false);
    std::printf("Keyvane: %zu of %zu shortcut(s) bound by the desktop portal%s\n", granted.size(),
                restored ? granted.size() : tried_.size(), restored ? " (those bound before)" : "");
    std::fflush(stdout);
    if (events_.state) {
        events_.state("Wayland mode: " + std::to_string(granted.size()) + " of " +
                      std::to_string(restored ? wanted_.size() : tried_.size()) + " shortcuts bound by the desktop");
    }
    if (!restored) {
        std::string missing;
        for (const Combination& c : tried_) {
            if (std::find(granted.begin(), granted.end(), c) == granted.end()) {
                missing += (missing.empty() ? "" : ", ") + Named(c);
            }
        }
        if (!missing.empty() && missing != toldMissing_ && events_.tell) {
            events_.tell("The desktop bound " + std::to_string(granted.size()) + " of the " +
                         std::to_string(tried_.size()) + " shortcuts of the list. Not bound: " + missing +
                         ".\n\nThese do nothing until the desktop binds them: give them keys in the desktop's "
                         "shortcut settings (KDE Plasma: System Settings, Shortcuts, under Keyvane), or start "
                         "Keyvane with KEYVANE_KEYS=x11 to read the keys from X11 (XWayland) instead.");
        }
        toldMissing_ = missing;
    }
    Next();
}

void PortalShortcuts::RequestFailed(const std::string& why) {
    const Stage stage = stage_;
    Done();
    // A portal that cannot open the first session of the run does not give the keys at all.
    if (stage == Stage::Creating && !everBound_ && !restoring_) {
        gaveUp_ = true;
        keys_.Bind({});
        if (events_.unavailable) events_.unavailable(why, true);
        return;
    }
    if (restoring_) {  // the change was told already; what was bound before is gone too
        restoring_ = false;
        std::fprintf(stderr, "Keyvane: the desktop portal did not bind again what was bound before: %s\n", why.c_str());
        bound_.clear();
        keys_.Bind(bound_);
        if (events_.state) events_.state("Wayland mode: no shortcut bound by the desktop");
        return Next();
    }
    Fail(why);
    // The old session went before the change was asked for: bind again what it held.
    if (!bound_.empty()) restoring_ = true;
    Next();
}

void PortalShortcuts::Fail(const std::string& why) {
    std::string text = "The desktop portal did not take Keyvane's shortcuts: " + why + ".\n\n";
    std::string waiting;  // what the list holds and the desktop has not bound
    for (const Combination& c : asking_) {
        if (std::find(bound_.begin(), bound_.end(), c) == bound_.end()) {
            waiting += (waiting.empty() ? "" : ", ") + Named(c);
        }
    }
    if (!waiting.empty()) text += "Not bound: " + waiting + ".\n\n";
    text += bound_.empty() ? "Shortcuts will not work until it does; it is asked again after the next change of the "
                             "list. To read the keys from X11 (XWayland) instead, start Keyvane with "
                             "KEYVANE_KEYS=x11."
                           : "The combinations bound before keep working; new ones wait until the desktop takes "
                             "them (it is asked again at the next change of the list).";
    std::fprintf(stderr, "Keyvane: %s\n", text.c_str());
    if (events_.tell) events_.tell(text);
}

void PortalShortcuts::Forget() {
    ++epoch_;  // answers from the portal that went away are dropped
    Done();
    keys_.ReleaseAll();
    session_.clear();
    asked_ = false;
    tried_.clear();
    bound_.clear();
    keys_.Bind(bound_);
    restoring_ = false;
}

void PortalShortcuts::OnOwnerChanged(const QString&, const QString& oldOwner, const QString& newOwner) {
    if (!started_ || gaveUp_) return;
    if (!oldOwner.isEmpty()) {
        // The portal we spoke to is gone: its sessions and their bindings with it.
        Forget();
        lost_ = newOwner.isEmpty();
        std::printf("Keyvane: the desktop portal %s\n", lost_ ? "went away" : "restarted; binding again");
        std::fflush(stdout);
        if (lost_ && events_.state) events_.state("Wayland mode: the desktop portal went away; waiting for it");
        return Next();
    }
    if (!newOwner.isEmpty() && lost_) {
        lost_ = false;
        std::printf("Keyvane: the desktop portal is back; binding again\n");
        std::fflush(stdout);
        Next();
    }
}

void PortalShortcuts::OnActivated(const QDBusMessage& message) {
    if (message.signature() != "osta{sv}") return;
    const QList<QVariant> args = message.arguments();
    const QString session = args[0].value<QDBusObjectPath>().path();
    if (session != session_ || sessions_.count(session) == 0 || stage_ == Stage::Closing) return;
    if (!keys_.Activate(Text(args[1].toString()))) return;
    const auto options = qdbus_cast<QVariantMap>(args[3]);
    const QVariant token = options.value("activation_token");
    token_ = token.userType() == QMetaType::QString ? Text(token.toString()) : std::string();
    KeyWentDown();
}

void PortalShortcuts::OnDeactivated(const QDBusMessage& message) {
    if (message.signature() != "osta{sv}") return;
    const QList<QVariant> args = message.arguments();
    // A release is honoured from any session of ours: the press may have come in one that
    // has closed since.
    if (sessions_.count(args[0].value<QDBusObjectPath>().path()) == 0) return;
    keys_.Deactivate(Text(args[1].toString()));
}

std::string PortalShortcuts::TakeActivationToken() { return std::exchange(token_, std::string()); }

}  // namespace keyvane
