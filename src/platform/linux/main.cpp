// The Linux entry point: Qt for the windows, X11 for the key states.
#include <QApplication>
#include <QMessageBox>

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
#include "platform/linux/window_modes.h"
#include "startup/startup.h"

namespace {

bool Set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0';
}

// Said once at start when the keys cannot be read; the windows work on.
void TellNoKeyboard() {
    const char* display = std::getenv("DISPLAY");
    const QString why =
        Set("DISPLAY") ? QString("the X display \"%1\" cannot be opened").arg(display) : QString("DISPLAY is not set");
    QMessageBox box(QMessageBox::Warning, "Keyvane",
                    "Keyvane reads the keyboard from an X display (XWayland on a Wayland desktop), and " + why +
                        ".\n\nShortcuts will not work in this session. The list of shortcuts can still be "
                        "edited.");
    box.exec();
}

}  // namespace

int main(int argc, char** argv) {
    // The keys come from the X display named by DISPLAY (XWayland on a Wayland desktop),
    // whatever platform Qt draws on. Qt draws on X too unless told otherwise; with neither
    // an X display nor a platform set for Qt there is nowhere to run.
    if (!Set("QT_QPA_PLATFORM")) {
        if (Set("DISPLAY")) {
            setenv("QT_QPA_PLATFORM", "xcb", 1);
        } else if (!Set("WAYLAND_DISPLAY")) {
            std::fputs("Keyvane needs an X11 display: DISPLAY is not set.\n", stderr);
            return 1;
        }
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

    keyvane::X11KeyboardState keys(Set("DISPLAY") ? std::getenv("DISPLAY") : nullptr);
    if (!keys.Connected()) TellNoKeyboard();
    keyvane::ThreadPauser pauser;
    keyvane::X11WindowModes modes(std::getenv("DISPLAY"));
    keyvane::PosixShell shell(&modes);
    keyvane::QtIconSource icons;
    keyvane::PosixFileOps files;
    keyvane::DesktopAutostart autostart(keyvane::AutostartFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
    keyvane::QtLocale locale;
    keyvane::QtGui gui(icons);
    keyvane::Services svc{gui, keys, pauser, shell, icons, files, autostart, locale, system};
    return keyvane::RunKeyvane(svc);
}
