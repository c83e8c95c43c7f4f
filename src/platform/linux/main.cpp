// The Linux entry point: Qt for the windows, X11 for the key states.
#include <QApplication>
#include <QGuiApplication>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/artwork.h"
#include "platform/linux/autostart.h"
#include "platform/linux/files.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/qt_gui.h"
#include "platform/linux/qt_services.h"
#include "platform/linux/shell.h"
#include "platform/linux/system.h"
#include "startup/startup.h"

namespace {

bool Set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0';
}

// The display of Qt's own X connection, for a connection of our own; none when Qt runs
// without X (the offscreen platform of the tests).
const char* KeyboardDisplayName() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (x11->display() != nullptr) return DisplayString(x11->display());
    }
    return std::getenv("DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
    // Global key polling needs X11: under Wayland the program runs through XWayland.
    if (!Set("QT_QPA_PLATFORM")) {
        if (!Set("DISPLAY")) {
            std::fputs("Keyvane needs an X11 display: DISPLAY is not set.\n", stderr);
            return 1;
        }
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
#ifdef KEYVANE_INSTALLED
    // An installed program's folder is not the user's to write: the list lives in the
    // user's configuration folder instead.
    const std::string listFolder = keyvane::UserListFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
#else
    const std::string listFolder;  // beside the program
#endif
    keyvane::PosixSystem system(argc, argv, listFolder);  // before Qt takes its own options out of argv

    QApplication app(argc, argv);
    QApplication::setApplicationName("Keyvane");
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(keyvane::ProgramIcon());

    keyvane::X11KeyboardState keys(KeyboardDisplayName());
    keyvane::ThreadPauser pauser;
    keyvane::PosixShell shell;
    keyvane::QtIconSource icons;
    keyvane::PosixFileOps files;
    keyvane::DesktopAutostart autostart(keyvane::AutostartFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
    keyvane::QtLocale locale;
    keyvane::QtGui gui(icons);
    keyvane::Services svc{gui, keys, pauser, shell, icons, files, autostart, locale, system};
    return keyvane::RunKeyvane(svc);
}
