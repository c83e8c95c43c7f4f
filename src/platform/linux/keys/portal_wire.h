// The GlobalShortcuts portal on the wire: its names and object paths, the shortcut lists it
// takes, and its answers read into plain values with their D-Bus types checked first (a
// portal is another process: whatever it sends is checked before it is used).
#pragma once

#include <QDBusArgument>
#include <QDBusMessage>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/keys/portal_session.h"
#include "watcher/bindings.h"

namespace keyvane {

// One element of the a(sa{sv}) lists of CreateSession, BindShortcuts and their answers.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
QDBusArgument& operator<<(QDBusArgument& arg, const PortalShortcut& s);
const QDBusArgument& operator>>(const QDBusArgument& arg, PortalShortcut& s);

}  // namespace keyvane

Q_DECLARE_METATYPE(keyvane::PortalShortcut)

namespace keyvane::portal {

inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
inline const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
inline const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
// One session token for the whole run, so that every session of ours is the same one to the
// desktop: KDE Plasma 5.27 names its shortcut component after it, and a component of another
// name could not take the keys that the closed one still holds.
inline const QString kSessionToken = QStringLiteral("keyvane");

// Makes the shortcut lists known to Qt's D-Bus; once, before the first call.
void RegisterTypes();

// The portal's object paths of a caller: its unique name without ':', '_' for '.'.
QString RequestPath(const QString& uniqueName, const QString& token);
QString SessionPath(const QString& uniqueName);

// The list that CreateSession and BindShortcuts take: each combination with its description
// (the names of its rows; every desktop wants one, KDE leaves out a shortcut without) and its
// preferred trigger.
QList<PortalShortcut> ShortcutsOf(const std::vector<Combination>& combinations);

// The `shortcuts` of an answer's results, each read once. A portal lists what it bound of what
// was asked, and a desktop may add shortcuts it kept from earlier sessions; an answer that
// lists many more than `asked` is read only as far as `limit` entries, so that it cannot hold
// the program up.
Listed ReadListed(const QVariantMap& results, std::size_t limit);
// How far ReadListed reads an answer to a request that asked for `asked` shortcuts.
constexpr std::size_t ListedLimit(std::size_t asked) { return asked * 4 + 256; }

// The session of a CreateSession answer: a string as the interface says, or an object path
// from some portals; empty when it holds neither.
std::string SessionHandle(const QVariantMap& results);

// What a Response code other than 0 means, for the user.
std::string Refusal(unsigned code);
// A call that failed: "BindShortcuts failed: org.example.Error (why)".
std::string CallError(const QDBusMessage& call, const QDBusMessage& reply);

// The answer to the Get of the interface's version: the version, or why there is none.
struct Version {
    std::optional<unsigned> number;
    std::string why;
};
Version ReadVersion(const QDBusMessage& reply);

}  // namespace keyvane::portal
