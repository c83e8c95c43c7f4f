#include "platform/linux/views/tray_hosts.h"

#include <QDBusConnection>
#include <QDBusMessage>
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
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &DesktopTrayHosts::ReadNotifier);
    // A watcher may come before the panel that hosts its items (KDE starts them apart).
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
        bus.connect(kWatcherService, kWatcherPath, kWatcherService, QString::fromLatin1(signal), this,
                    SLOT(ReadNotifier()));
    }
    ReadNotifier();
}

// What Qt asks before it shows an icon over D-Bus: the watcher's IsStatusNotifierHostRegistered.
void DesktopTrayHosts::ReadNotifier() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    get.setAutoStartService(false);  // asking must not start a watcher
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, kBusTimeoutMs);
    const bool now = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                     reply.arguments().first().value<QDBusVariant>().variant().toBool();
    if (now == notifier_) return;
    notifier_ = now;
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
