/*
 * Holds the D-Bus wire details of the GlobalShortcuts portal. A shortcut is marshalled as the
 * struct (sa{sv}). Object paths are predicted from the caller's unique name and a token. Loosely
 * typed answers are read into Listed, a session handle, a version, or error text. RegisterTypes
 * must run before PortalShortcut lists are marshalled.
 */
#include "platform/linux/keys/portal_wire.h"

#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include "platform/linux/qt_text.h"

namespace keyvane {

// Writes id then properties inside a structure, matching one element of a(sa{sv}).
QDBusArgument& operator<<(QDBusArgument& arg, const PortalShortcut& s) {
    arg.beginStructure();
    arg << s.id << s.properties;
    arg.endStructure();
    return arg;
}

// Reads the same structure back, in the same field order.
const QDBusArgument& operator>>(const QDBusArgument& arg, PortalShortcut& s) {
    arg.beginStructure();
    arg >> s.id >> s.properties;
    arg.endStructure();
    return arg;
}

}  // namespace keyvane

namespace keyvane::portal {

void RegisterTypes() {
    // A function-local static runs the registration once, even when several callers arrive
    // concurrently.
    static const bool done = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    (void)done;
}

namespace {

// Drops a leading ':' and turns dots into underscores, so ":1.42" becomes "1_42".
QString SenderPart(QString uniqueName) {
    if (uniqueName.startsWith(':')) uniqueName.remove(0, 1);
    return uniqueName.replace('.', '_');
}

}  // namespace

// For example, ":1.42" with token "keyvane_b3" gives kPath + "/request/1_42/keyvane_b3".
QString RequestPath(const QString& uniqueName, const QString& token) {
    return kPath + "/request/" + SenderPart(uniqueName) + "/" + token;
}

QString SessionPath(const QString& uniqueName) {
    return kPath + "/session/" + SenderPart(uniqueName) + "/" + kSessionToken;
}

QList<PortalShortcut> ShortcutsOf(const std::vector<Combination>& combinations) {
    QList<PortalShortcut> list;
    list.reserve(static_cast<qsizetype>(combinations.size()));
    for (const Combination& c : combinations) {
        // An empty description falls back to the id, so the desktop always has a label to show.
        const QString description = c.description.empty() ? Q(c.id) : Q(c.description);
        list.push_back({Q(c.id), {{"description", description}, {"preferred_trigger", Q(c.trigger)}}});
    }
    return list;
}

// Returns present=false when there is no "shortcuts" key. wrongType is set when the value is not a
// D-Bus argument or has another signature, with "?" when no type name is known.
Listed ReadListed(const QVariantMap& results, std::size_t limit) {
    Listed listed;
    const auto found = results.constFind(QStringLiteral("shortcuts"));
    if (found == results.constEnd()) return listed;
    listed.present = true;
    const QVariant& value = *found;
    if (value.userType() != qMetaTypeId<QDBusArgument>()) {
        listed.wrongType = value.typeName() != nullptr ? value.typeName() : "?";
        return listed;
    }
    const auto arg = value.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("a(sa{sv})")) {
        listed.wrongType = U(arg.currentSignature());
        if (listed.wrongType.empty()) listed.wrongType = "?";
        return listed;
    }
    arg.beginArray();
    // Reading stops after `limit` entries; any further entries are left unread.
    while (!arg.atEnd() && listed.shortcuts.size() < limit) {
        PortalShortcut s;
        arg >> s;
        const QVariant keys = s.properties.value(QStringLiteral("trigger_description"));
        // The keys are taken only when trigger_description is a string; otherwise they are empty.
        listed.shortcuts.push_back({U(s.id), keys.userType() == QMetaType::QString ? U(keys.toString()) : ""});
    }
    return listed;
}

std::string SessionHandle(const QVariantMap& results) {
    // The handle may arrive as a string, as an object path, or as an unconverted argument of
    // signature "o". Anything else gives an empty string.
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    if (handle.userType() == QMetaType::QString) return U(handle.toString());
    if (handle.userType() == qMetaTypeId<QDBusObjectPath>()) return U(handle.value<QDBusObjectPath>().path());
    if (handle.userType() == qMetaTypeId<QDBusArgument>()) {
        const auto arg = handle.value<QDBusArgument>();
        if (arg.currentSignature() == QLatin1String("o")) return U(qdbus_cast<QDBusObjectPath>(arg).path());
    }
    return {};
}

std::string Refusal(unsigned code) {
    // Code 1 is worded as a cancellation. Any other code is reported with its number, for example
    // 2 reads "(response 2)".
    if (code == 1) return "the request was cancelled (response 1)";
    return "the portal ended the request (response " + std::to_string(code) + ")";
}

std::string CallError(const QDBusMessage& call, const QDBusMessage& reply) {
    return U(call.member()) + " failed: " + U(reply.errorName()) +
           (reply.errorMessage().isEmpty() ? "" : " (" + U(reply.errorMessage()) + ")");
}

Version ReadVersion(const QDBusMessage& reply) {
    const QVariant version = reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("v")
                                 ? reply.arguments().first().value<QDBusVariant>().variant()
                                 : QVariant();
    // Only a uint inside a "v" reply counts as a version. An error naming a missing service or
    // owner means no portal is running. A reply of another type names its signature, and any other
    // error names itself.
    if (version.userType() == QMetaType::UInt) return {version.toUInt(), ""};
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
        return {std::nullopt, "no desktop portal runs on the session bus"};
    }
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return {std::nullopt,
                "the desktop portal answered its GlobalShortcuts version with the type " + U(reply.signature())};
    }
    return {std::nullopt, "the desktop portal offers no global shortcuts (" + U(name) + ")"};
}

}  // namespace keyvane::portal
