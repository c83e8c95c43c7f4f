#include "platform/linux/views/tray_hosts.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdlib>
#include <string>

namespace keyvane::qt {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
// A watcher that does not answer within this is taken for none.
constexpr int kBusTimeoutMs = 2000;

}  // namespace

DesktopTrayHosts::DesktopTrayHosts(const char* x11Display) {
    WatchBus();
    if (x11Display != nullptr) WatchDisplay(x11Display);
}

DesktopTrayHosts::~DesktopTrayHosts() = default;

std::unique_ptr<DesktopTrayHosts> DesktopTrayHosts::OfQt() {
    const char* display = nullptr;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        display = x11 != nullptr && x11->display() != nullptr ? DisplayString(x11->display()) : std::getenv("DISPLAY");
    }
    return std::make_unique<DesktopTrayHosts>(display);
}

void DesktopTrayHosts::WatchBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    auto* watcher = new QDBusServiceWatcher(kWatcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { AskNotifier(true); });
    // A watcher may come before the panel that hosts its items (KDE starts them apart).
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
        bus.connect(kWatcherService, kWatcherPath, kWatcherService, QString::fromLatin1(signal), this,
                    SLOT(ReadNotifier()));
    }
    AskNotifier(true);
}

void DesktopTrayHosts::ReadNotifier() { AskNotifier(false); }

// What Qt asks before it shows an icon over D-Bus: the watcher's IsStatusNotifierHostRegistered.
// Asked without waiting: a watcher that hangs must not hold up the keys, which this thread reads.
void DesktopTrayHosts::AskNotifier(bool anew) {
    if (asking_ && !anew) {
        askAgain_ = true;
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    get.setAutoStartService(false);  // asking must not start a watcher
    const unsigned question = ++question_;
    asking_ = true;
    askAgain_ = false;
    unanswered_ = true;  // nothing to tell before the answer: it only holds the first icon back
    auto* answer = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get, kBusTimeoutMs), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, question](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (question != question_) return;  // a later question was asked: its answer decides
        asking_ = false;
        const QDBusMessage reply = w->reply();
        const bool silent = reply.type() == QDBusMessage::ErrorMessage &&
                            (reply.errorName() == QDBusError::errorString(QDBusError::NoReply) ||
                             reply.errorName() == QDBusError::errorString(QDBusError::Timeout));
        const bool registered = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                                reply.arguments().first().value<QDBusVariant>().variant().toBool();
        Settle(registered, silent);
        if (askAgain_) AskNotifier(false);
    });
}

void DesktopTrayHosts::Settle(bool notifier, bool unanswered) {
    if (notifier == notifier_ && unanswered == unanswered_) return;
    notifier_ = notifier;
    unanswered_ = unanswered;
    Changed();
}

// A connection of our own that selects only the tray selection's owner changes (XFixes): it
// is silent until a tray manager starts or ends.
void DesktopTrayHosts::WatchDisplay(const char* name) {
    display_.reset(XOpenDisplay(name));
    if (!display_) return;
    Display* d = display_.get();
    int errorBase = 0, major = 5, minor = 0;
    if (!XFixesQueryExtension(d, &fixesEventBase_, &errorBase) || !XFixesQueryVersion(d, &major, &minor)) {
        display_.reset();
        return;
    }
    const std::string atom = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d));
    selection_ = XInternAtom(d, atom.c_str(), False);
    XFixesSelectSelectionInput(d, DefaultRootWindow(d), selection_,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    embedded_ = XGetSelectionOwner(d, selection_) != None;
    displayEvents_ = new QSocketNotifier(ConnectionNumber(d), QSocketNotifier::Read, this);
    connect(displayEvents_, &QSocketNotifier::activated, this, &DesktopTrayHosts::ReadDisplay);
    ReadDisplay();  // what came in with the replies above
}

void DesktopTrayHosts::ReadDisplay() {
    Display* d = display_.get();
    bool owned = embedded_;
    while (XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == fixesEventBase_ + XFixesSelectionNotify) {
            owned = reinterpret_cast<const XFixesSelectionNotifyEvent&>(ev).owner != None;
        }
    }
    if (owned == embedded_) return;
    embedded_ = owned;
    Changed();
}

}  // namespace keyvane::qt
