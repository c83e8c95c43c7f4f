#include "platform/linux/keys/key_source.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

#include "platform/linux/keys/keyboard.h"

namespace keyvane {

namespace {

// Each answer of the portal at start; a desktop may first ask the user.
constexpr int kPortalTimeoutMs = 25000;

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

// One box at start when shortcuts cannot work as the session would have them.
void TellKeysProblem(const std::string& portalFailure, const std::string& noKeyboard) {
    QString text;
    if (!portalFailure.empty()) {
        text = "Keyvane cannot take its shortcuts from the desktop portal: " + QString::fromStdString(portalFailure) +
               ".\n\nIt falls back to X11 mode and reads the keyboard from the X display";
        text += Set("WAYLAND_DISPLAY") ? " (XWayland here, which shows it the keys only while an X11 window has the "
                                         "focus)."
                                       : ".";
        if (!noKeyboard.empty()) {
            text += "\n\nBut " + QString::fromStdString(noKeyboard) +
                    ": shortcuts will not work in this session. The list of shortcuts can still be edited.";
        }
    } else {
        text = "Keyvane reads the keyboard from an X display (XWayland on a Wayland desktop), and " +
               QString::fromStdString(noKeyboard) +
               ".\n\nShortcuts will not work in this session. The list of shortcuts can still be edited.";
    }
    std::fprintf(stderr, "Keyvane: %s\n", text.toUtf8().constData());
    QMessageBox box(QMessageBox::Warning, "Keyvane", text);
    box.exec();
}

}  // namespace

KeysChoice ChooseKeys(int& argc, char** argv) {
    KeysChoice choice;
    const std::string forced = Set("KEYVANE_KEYS") ? std::getenv("KEYVANE_KEYS") : "";
    if (forced == "x11") return choice;
    if (!forced.empty() && forced != "portal") {
        std::fprintf(stderr, "Keyvane: KEYVANE_KEYS=%s is neither \"portal\" nor \"x11\"; the session decides.\n",
                     forced.c_str());
    }
    if (forced != "portal" && !Set("WAYLAND_DISPLAY")) return choice;
    {
        // The portal is asked on the session bus before the application object exists, since
        // the answer decides its platform; the bus connection and its session live on.
        QCoreApplication probe(argc, argv);
        choice.start = StartPortal(KEYVANE_APP_ID, kPortalTimeoutMs);
    }
    using Outcome = PortalStart::Outcome;
    if (choice.start.outcome == Outcome::Ready) {
        choice.portal = true;
    } else if (choice.start.outcome == Outcome::Failed || forced == "portal") {
        choice.failure = choice.start.why;
    } else {
        std::fprintf(stderr, "Keyvane: %s; the keys come from X11.\n", choice.start.why.c_str());
    }
    return choice;
}

bool ChooseQtPlatform(const KeysChoice& choice) {
    // In portal mode Qt draws on Wayland. Otherwise the keys come from the X display named by
    // DISPLAY (XWayland on a Wayland desktop), whatever platform Qt draws on; Qt draws on X
    // too unless told otherwise. With neither an X display nor a Wayland one there is nowhere
    // to run.
    if (Set("QT_QPA_PLATFORM")) return true;
    const bool wayland = Set("WAYLAND_DISPLAY") && HaveWaylandPlatform();
    if (choice.portal && wayland) {
        setenv("QT_QPA_PLATFORM", "wayland", 1);
    } else if (Set("DISPLAY")) {
        // The portal's keys do not depend on where the windows are drawn.
        if (choice.portal && Set("WAYLAND_DISPLAY")) {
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

KeySource::KeySource(const KeysChoice& choice, Locale& locale) : failure_(choice.failure) {
    if (choice.portal) {
        portal_ = std::make_unique<PortalShortcuts>(choice.start.session, locale, [](const std::string& text) {
            auto* box = new QMessageBox(QMessageBox::Warning, "Keyvane", QString::fromStdString(text));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->show();
        });
        mode_ = "Wayland mode: shortcuts through the desktop portal";
        std::printf("Keyvane: the desktop portal's GlobalShortcuts, version %u\n", choice.start.version);
    } else {
        x11_ = std::make_unique<X11KeyboardState>(Set("DISPLAY") ? std::getenv("DISPLAY") : nullptr);
        x11_->Listen();
        mode_ = x11_->Connected() ? "X11 mode: keys read from the display " + std::string(std::getenv("DISPLAY"))
                                  : "X11 mode without a display: shortcuts off";
    }
    std::printf("Keyvane: %s\n", mode_.c_str());
    std::fflush(stdout);
}

KeySource::~KeySource() = default;

KeyboardState& KeySource::Keys() {
    if (portal_) return *portal_;
    return *x11_;
}

ShortcutBinder* KeySource::Binder() { return portal_.get(); }

ActivationTokens* KeySource::Tokens() { return portal_.get(); }

void KeySource::TellProblems() const {
    const std::string noKeyboard = x11_ ? NoKeyboardReason(x11_->Connected()) : "";
    if (!failure_.empty() || !noKeyboard.empty()) TellKeysProblem(failure_, noKeyboard);
}

}  // namespace keyvane
