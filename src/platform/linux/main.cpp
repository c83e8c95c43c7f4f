// The Linux entry point: Qt for the windows; the key states from X11, or from the desktop
// portal's global shortcuts in a Wayland session.
#include <QApplication>

#include <cstdlib>
#include <string>

#include "platform/linux/autostart.h"
#include "platform/linux/files.h"
#include "platform/linux/icons.h"
#include "platform/linux/keys/key_source.h"
#include "platform/linux/shell.h"
#include "platform/linux/system.h"
#include "platform/linux/user_locale.h"
#include "platform/linux/views/artwork.h"
#include "platform/linux/views/gui.h"
#include "platform/linux/window_modes.h"
#include "startup/startup.h"

int main(int argc, char** argv) {
    const keyvane::KeysChoice keysFrom = keyvane::ChooseKeys(argc, argv);
    if (!keyvane::ChooseQtPlatform(keysFrom)) return 1;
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
    QGuiApplication::setDesktopFileName(KEYVANE_APP_ID);  // the Wayland application id

    keyvane::QtLocale locale;
    keyvane::KeySource keys(keysFrom, locale);
    keys.TellProblems();
    keyvane::ThreadPauser pauser;
    keyvane::X11WindowModes modes(std::getenv("DISPLAY"));
    keyvane::PosixShell shell(&modes, keys.Tokens());
    keyvane::QtIconSource icons;
    keyvane::PosixFileOps files;
    keyvane::DesktopAutostart autostart(keyvane::AutostartFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
    keyvane::QtGui gui(icons);
    gui.SetTrayNote(keys.Mode());
    keyvane::Services svc{gui, keys.Keys(), pauser, shell, icons, files, autostart, locale, system, keys.Binder()};
    return keyvane::RunKeyvane(svc);
}
