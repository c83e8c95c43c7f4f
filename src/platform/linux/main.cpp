// The Linux entry point: Qt for the windows; the key states from X11, or from the desktop
// portal's global shortcuts in a Wayland session.
#include <QApplication>
#include <QMessageBox>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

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

extern char** environ;

int main(int argc, char** argv) {
    // What launched programs get, before this process changes its own.
    std::vector<std::string> launchEnvironment = keyvane::LaunchEnvironment(environ);
    if (!keyvane::ChooseQtPlatform()) return 1;
#ifdef KEYVANE_INSTALLED
    // An installed program's folder is not the user's to write: the list lives in the
    // user's configuration folder instead. The start at login names the installed command,
    // which an upgrade keeps, rather than the file this process runs from.
    const std::string listFolder = keyvane::UserListFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    const std::string startAtLogin = KEYVANE_INSTALLED_PROGRAM;
#else
    const std::string listFolder;    // beside the program
    const std::string startAtLogin;  // the program's own file
#endif
    keyvane::PosixSystem system(argc, argv, listFolder);  // before Qt takes its own options out of argv

    QApplication app(argc, argv);
    QApplication::setApplicationName("Keyvane");
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(keyvane::qt::ProgramIcon());
    QGuiApplication::setDesktopFileName(KEYVANE_APP_ID);  // the Wayland application id

    keyvane::QtLocale locale;
    keyvane::QtIconSource icons;
    keyvane::QtGui gui(icons);
    keyvane::KeySource::Events told;
    // What the keys' source has to say comes in a box that leaves the program running, and
    // the shortcuts with it.
    told.tell = [](const std::string& text) {
        auto* box = new QMessageBox(QMessageBox::Warning, "Keyvane", QString::fromStdString(text));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    };
    told.mode = [&gui](const std::string& note) { gui.SetTrayNote(note); };
    keyvane::KeySource keys(KEYVANE_APP_ID, locale, told);
    gui.SetTrayNote(keys.Mode());
    keyvane::ThreadPauser pauser;
    keyvane::X11WindowModes modes(std::getenv("DISPLAY"));
    keyvane::PosixShell shell(std::move(launchEnvironment), &modes, &keys);
    keyvane::PosixFileOps files;
    keyvane::DesktopAutostart autostart(keyvane::AutostartFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")),
                                        startAtLogin);
    keyvane::Services svc{gui, keys, pauser, shell, icons, files, autostart, locale, system, &keys};
    return keyvane::RunKeyvane(svc);
}
