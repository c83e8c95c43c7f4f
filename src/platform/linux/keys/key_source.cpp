#include "platform/linux/keys/key_source.h"

#include <QDir>
#include <QLibraryInfo>

#include <cstdio>
#include <cstdlib>

#include "platform/linux/keys/keyboard.h"
#include "platform/linux/keys/portal.h"

namespace keyvane {

namespace {

// How long each answer of the portal is waited for: a desktop may first ask the user.
// KEYVANE_PORTAL_TIMEOUT (seconds) changes it.
int PortalTimeoutMs() {
    const char* v = std::getenv("KEYVANE_PORTAL_TIMEOUT");
    const int seconds = v != nullptr ? std::atoi(v) : 0;
    return (seconds > 0 ? seconds : 120) * 1000;
}

bool Set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0';
}

// Whether Qt can draw on Wayland here: its plugin comes in a package of its own
// (qt6-wayland), and Qt ends the process when a platform it is told to use is missing.
bool HaveWaylandPlatform() {
    QStringList folders = qEnvironmentVariable("QT_PLUGIN_PATH").split(':', Qt::SkipEmptyParts);
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath);
    for (const QString& folder : folders) {
        if (!QDir(folder + "/platforms").entryList({"libqwayland-*.so"}, QDir::Files).isEmpty()) return true;
    }
    return false;
}

// Why the X display cannot give the keys, or empty when it can.
std::string NoKeyboardReason(bool connected) {
    if (connected) return "";
    const char* display = std::getenv("DISPLAY");
    return Set("DISPLAY") ? "the X display \"" + std::string(display) + "\" cannot be opened" : "DISPLAY is not set";
}

// Why X11 mode gives no keys here, for the box.
std::string X11Problem(const std::string& portalFailure, const std::string& noKeyboard) {
    std::string text;
    if (!portalFailure.empty()) {
        text = "Keyvane cannot take its shortcuts from the desktop portal: " + portalFailure +
               ".\n\nIt falls back to X11 mode and reads the keyboard from the X display";
        text += Set("WAYLAND_DISPLAY") ? " (XWayland here, which shows it the keys only while an X11 window has the "
                                         "focus)."
                                       : ".";
        if (!noKeyboard.empty()) {
            text += "\n\nBut " + noKeyboard +
                    ": shortcuts will not work in this session. The list of shortcuts can still be edited.";
        }
    } else {
        text = "Keyvane reads the keyboard from an X display (XWayland on a Wayland desktop), and " + noKeyboard +
               ".\n\nShortcuts will not work in this session. The list of shortcuts can still be edited.";
    }
    return text;
}

}  // namespace

bool ChooseQtPlatform() {
    // In a Wayland session Qt draws on Wayland, unless X11 mode is forced: then the program's
    // own windows are X11 windows, which XWayland shows the keys to while they have the focus.
    // With neither an X display nor a Wayland one there is nowhere to run.
    if (Set("QT_QPA_PLATFORM")) return true;
    const bool x11Keys = Set("KEYVANE_KEYS") && std::string(std::getenv("KEYVANE_KEYS")) == "x11";
    const bool wayland = Set("WAYLAND_DISPLAY") && HaveWaylandPlatform();
    if (wayland && !x11Keys) {
        setenv("QT_QPA_PLATFORM", "wayland", 1);
    } else if (Set("DISPLAY")) {
        if (Set("WAYLAND_DISPLAY") && !x11Keys) {
            std::fputs("Keyvane: Qt's Wayland platform (package qt6-wayland) is missing; the windows go to XWayland.\n",
                       stderr);
        }
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else if (wayland) {
        setenv("QT_QPA_PLATFORM", "wayland", 1);
    } else {
        std::fputs(Set("WAYLAND_DISPLAY") ? "Keyvane needs Qt's Wayland platform (package qt6-wayland) or an X11 "
                                            "display: neither is there.\n"
                                          : "Keyvane needs an X11 display: DISPLAY is not set.\n",
                   stderr);
        return false;
    }
    return true;
}

KeySource::KeySource(std::string appId, Locale& locale, Events events) : events_(std::move(events)) {
    const std::string forced = Set("KEYVANE_KEYS") ? std::getenv("KEYVANE_KEYS") : "";
    if (!forced.empty() && forced != "portal" && forced != "x11") {
        std::fprintf(stderr, "Keyvane: KEYVANE_KEYS=%s is neither \"portal\" nor \"x11\"; the session decides.\n",
                     forced.c_str());
    }
    forcedPortal_ = forced == "portal";
    if (forced == "x11" || (!forcedPortal_ && !Set("WAYLAND_DISPLAY"))) {
        UseX11("", false);
        return;
    }
    PortalEvents portalEvents;
    portalEvents.unavailable = [this](const std::string& why, bool failed) {
        // Without a portal at all a Wayland session simply has X11 mode; one that fails, or
        // that was asked for, is worth a box.
        if (!failed && !forcedPortal_) std::fprintf(stderr, "Keyvane: %s; the keys come from X11.\n", why.c_str());
        UseX11(failed || forcedPortal_ ? why : "", true);
    };
    portalEvents.tell = [this](const std::string& text) {
        if (events_.tell) events_.tell(text);
    };
    portalEvents.state = [this](const std::string& note) { SetMode(note); };
    portal_ = std::make_unique<PortalShortcuts>(std::move(appId), locale, std::move(portalEvents), PortalTimeoutMs());
    portal_->OnKeyDown([this] { KeyWentDown(); });
    SetMode("Wayland mode: shortcuts through the desktop portal");
}

KeySource::~KeySource() = default;

KeyboardState& KeySource::Current() {
    if (x11_) return *x11_;
    return *portal_;
}

void KeySource::Bind(const ShortcutTable& table) {
    const bool first = !started_;
    started_ = true;
    if (portal_ && !x11_) return portal_->Bind(table);
    if (first) {
        const std::string noKeyboard = NoKeyboardReason(x11_->Connected());
        if (!noKeyboard.empty() && events_.tell) events_.tell(X11Problem("", noKeyboard));
    }
}

std::string KeySource::TakeActivationToken() { return portal_ && !x11_ ? portal_->TakeActivationToken() : ""; }

void KeySource::UseX11(const std::string& portalFailure, bool tell) {
    x11_ = std::make_unique<X11KeyboardState>(Set("DISPLAY") ? std::getenv("DISPLAY") : nullptr);
    x11_->OnKeyDown([this] { KeyWentDown(); });
    x11_->Listen();
    SetMode(x11_->Connected() ? "X11 mode: keys read from the display " + std::string(std::getenv("DISPLAY"))
                              : "X11 mode without a display: shortcuts off");
    if (!tell) return;
    const std::string noKeyboard = NoKeyboardReason(x11_->Connected());
    if (portalFailure.empty() && noKeyboard.empty()) return;
    const std::string text = X11Problem(portalFailure, noKeyboard);
    std::fprintf(stderr, "Keyvane: %s\n", text.c_str());
    if (events_.tell) events_.tell(text);
}

void KeySource::SetMode(std::string mode) {
    mode_ = std::move(mode);
    std::printf("Keyvane: %s\n", mode_.c_str());
    std::fflush(stdout);
    if (events_.mode) events_.mode(mode_);
}

}  // namespace keyvane
