/*
 * Asks the session bus, without blocking, for GNOME Shell's ShellVersion property and turns the
 * reply into a GnomeShell. PortalWhyNot and GnomeWhyNot read that result to tell whether the
 * portal's shortcuts or GNOME's custom shortcuts can serve.
 */
#include "platform/linux/keys/gnome_shell.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <cstdlib>

#include "platform/linux/qt_text.h"

namespace keyvane {

void AskGnomeShell(int timeoutMs, std::function<void(const GnomeShell&)> answer) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the answer comes at once, before returning, with a shell that is not
    // running.
    if (!bus.isConnected()) return answer({});
    QDBusMessage get =
        QDBusMessage::createMethodCall("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get");
    get << QString("org.gnome.Shell") << QString("ShellVersion");
    // With auto-start off, the call cannot start a shell that is not already running.
    get.setAutoStartService(false);
    // The watcher is parented to the application and deletes itself once the reply is handled.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get, timeoutMs), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [answer = std::move(answer)](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         const QDBusMessage reply = w->reply();
                         GnomeShell shell;
                         // A property Get replies with one variant; a value that is not a string
                         // leaves running true with an empty version.
                         if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == "v") {
                             shell.running = true;
                             const QVariant v = reply.arguments()[0].value<QDBusVariant>().variant();
                             if (v.userType() == QMetaType::QString) shell.version = U(v.toString());
                         } else {
                             // Any other error (a shell still starting, one that does not
                             // answer) still means GNOME Shell holds its name.
                             const QString error = reply.errorName();
                             // Only these two errors mean that nobody owns the name.
                             shell.running = error != "org.freedesktop.DBus.Error.ServiceUnknown" &&
                                             error != "org.freedesktop.DBus.Error.NameHasNoOwner";
                         }
                         answer(shell);
                     });
}

std::string PortalWhyNot(const GnomeShell& shell) {
    if (!shell.running) return "";
    // atoi reads the leading major number: "43.9" gives 43 and a reason, "48.1" gives 48 and none;
    // a running shell with no version also gets a reason.
    if (!shell.version.empty() && std::atoi(shell.version.c_str()) >= 48) return "";
    return "GNOME Shell" + (shell.version.empty() ? std::string() : " " + shell.version) +
           " binds no shortcuts for the portal (GNOME does from 48 on)";
}

std::string GnomeWhyNot(const GnomeShell& shell) {
    return shell.running ? "" : "GNOME Shell is not on the session bus";
}

}  // namespace keyvane
