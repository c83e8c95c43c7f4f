// The Linux entry point: Qt for the windows; the key states from X11, or in a Wayland session
// from the desktop portal's global shortcuts, GNOME's custom shortcuts or sway's bindings.
// `keyvane --activate <id>`, the command of GNOME's entries where keyvane-activate is missing,
// only hands the activation to the running instance.
#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/activation_channel.h"
#include "platform/linux/autostart.h"
#include "platform/linux/files.h"
#include "platform/linux/icons.h"
#include "platform/linux/keys/gnome.h"
#include "platform/linux/keys/gnome_shell.h"
#include "platform/linux/keys/key_source.h"
#include "platform/linux/keys/portal.h"
#include "platform/linux/keys/sway.h"
#include "platform/linux/qt_text.h"
#include "platform/linux/quit_signals.h"
#include "platform/linux/shell.h"
#include "platform/linux/system.h"
#include "platform/linux/user_locale.h"
#include "platform/linux/views/artwork.h"
#include "platform/linux/views/gui.h"
#include "platform/linux/window_modes.h"
#include "startup/startup.h"

extern char** environ;

namespace {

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

// Tells Qt where to draw (QT_QPA_PLATFORM) unless the user has: on Wayland in a Wayland
// session, unless X11 mode is forced: then the program's own windows are X11 windows, which
// XWayland shows the keys to while they have the focus. False, said on standard error, when
// there is nowhere to draw.
bool ChooseQtPlatform(const keyvane::KeysSetting& keys) {
    if (Set("QT_QPA_PLATFORM")) return true;
    const bool x11Keys = keys.forced == keyvane::KeysSetting::Mode::X11;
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

// How long GNOME Shell's answer to "which version" is waited for before the keys are bound.
constexpr int kShellAskMs = 5000;

// Asks whether the desktop can serve this GNOME Shell session (or its absence): `whyNot` says
// why not, "" when it can.
auto AskShell(std::string (*whyNot)(const keyvane::GnomeShell&)) {
    return [whyNot](std::function<void(const std::string&)> answer) {
        keyvane::AskGnomeShell(kShellAskMs,
                               [whyNot, answer](const keyvane::GnomeShell& shell) { answer(whyNot(shell)); });
    };
}

}  // namespace

int main(int argc, char** argv) {
    // The command of GNOME's entries, where keyvane-activate is missing: no GUI, only the
    // activation handed to the running instance.
    if (argc >= 2 && std::strcmp(argv[1], "--activate") == 0) return keyvane::ActivateFromCommandLine(argc, argv);
    // What launched programs get, before this process changes its own.
    std::vector<std::string> launchEnvironment = keyvane::LaunchEnvironment(environ);
    const keyvane::KeysSetting keysSetting = keyvane::ReadKeysSetting(std::getenv("KEYVANE_KEYS"));
    if (!ChooseQtPlatform(keysSetting)) return 1;
#ifdef KEYVANE_INSTALLED
    // An installed program's folder is not the user's to write: the list lives in the
    // user's configuration folder instead. The start at login names the installed command,
    // which an upgrade keeps, rather than the file this process runs from.
    const std::string listFolder = keyvane::UserListFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    const std::string startAtLogin = KEYVANE_INSTALLED_PROGRAM;
    const std::string activateHelper = KEYVANE_INSTALLED_ACTIVATE;
#else
    const std::string listFolder;      // beside the program
    const std::string startAtLogin;    // the program's own file
    const std::string activateHelper;  // beside the program
#endif
    keyvane::PosixSystem system(argc, argv, listFolder);  // before Qt takes its own options out of argv

    QApplication app(argc, argv);
    QApplication::setApplicationName("Keyvane");
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(keyvane::qt::ProgramIcon());
    QGuiApplication::setDesktopFileName(KEYVANE_APP_ID);  // the Wayland application id
    keyvane::QuitOnSignals();

    keyvane::QtLocale locale;
    keyvane::QtIconSource icons;
    keyvane::QtGui gui(icons);
    keyvane::KeySource::Events told;
    // What the keys' source has to say comes in a box that leaves the program running, and
    // the shortcuts with it.
    told.tell = [](const std::string& text) {
        auto* box = new QMessageBox(QMessageBox::Warning, "Keyvane", keyvane::Q(text));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    };
    told.mode = [&gui](const std::string& note) { gui.SetTrayNote(note); };
    const keyvane::SessionDisplays displays{Set("WAYLAND_DISPLAY"), Set("DISPLAY") ? std::getenv("DISPLAY") : ""};
    std::string complaint;
    const int portalTimeoutMs = keyvane::ReadPortalTimeoutMs(std::getenv("KEYVANE_PORTAL_TIMEOUT"), complaint);
    if (!complaint.empty()) std::fprintf(stderr, "Keyvane: %s.\n", complaint.c_str());
    std::vector<keyvane::DesktopCandidate> desktops;
    desktops.push_back({keyvane::KeysSetting::Mode::Portal, "Wayland mode: shortcuts through the desktop portal",
                        [portalTimeoutMs](keyvane::DesktopBindings::Events events) {
                            return std::make_unique<keyvane::PortalBindings>(KEYVANE_APP_ID, std::move(events),
                                                                             portalTimeoutMs);
                        },
                        AskShell(keyvane::PortalWhyNot)});
    desktops.push_back({keyvane::KeysSetting::Mode::Gnome, "Wayland mode: shortcuts through GNOME's custom shortcuts",
                        [&system, &activateHelper](keyvane::DesktopBindings::Events events) {
                            return std::make_unique<keyvane::GnomeBindings>(
                                keyvane::ActivationProgram(system.ExePath(), activateHelper),
                                [&system] { return system.LockFolder(); }, std::move(events));
                        },
                        AskShell(keyvane::GnomeWhyNot)});
    // sway answers at once, or not at all: 10 s is only a bound.
    desktops.push_back({keyvane::KeysSetting::Mode::Sway, "Wayland mode: shortcuts through sway",
                        [](keyvane::DesktopBindings::Events events) {
                            const char* socket = std::getenv("SWAYSOCK");
                            return std::make_unique<keyvane::SwayBindings>(socket != nullptr ? socket : "",
                                                                           std::move(events), 10000);
                        },
                        nullptr});  // sway's socket is its own answer
    keyvane::Keyboard keyboard;
    keyvane::KeySource keys(keysSetting, displays, keyboard, locale, std::move(desktops), told);
    gui.SetTrayNote(keys.Mode());
    keyvane::ThreadPauser pauser;
    keyvane::X11WindowModes modes(std::getenv("DISPLAY"));
    keyvane::PosixShell shell(std::move(launchEnvironment), &modes, &keys);
    keyvane::PosixFileOps files;
    keyvane::DesktopAutostart autostart(keyvane::AutostartFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")),
                                        startAtLogin);
    keyvane::Services svc{gui, keyboard, pauser, shell, icons, files, autostart, locale, system, &keys};
    return keyvane::RunKeyvane(svc);
}
