// The Windows entry point: the Win32 services around the portable start-up.
#include "platform/win32/win.h"
#include <commctrl.h>
#include <objbase.h>

#include "platform/win32/icons.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/shell.h"
#include "platform/win32/files.h"
#include "platform/win32/views/gui.h"
#include "platform/win32/handles.h"
#include "platform/win32/user_locale.h"
#include "platform/win32/autostart.h"
#include "platform/win32/system.h"
#include "startup/startup.h"

// The objects below live for the whole run; they are destroyed in reverse order after RunKeyvane
// returns, the apartment last.
int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR, int) {
    // The shell's icon and open calls want a single-threaded apartment.
    const keyvane::win::ComApartment com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // Registered before any window is made, so the list view and standard controls exist when the
    // views create them.
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);

    keyvane::Win32Keyboard keys;
    // The GUI keeps a pointer to `keys`, which is declared first so it outlives the GUI.
    keyvane::Win32Gui gui(inst, &keys);
    keyvane::Win32Pauser pauser;
    keyvane::Win32Shell shell;
    keyvane::Win32IconSource icons;
    keyvane::Win32FileOps files;
    keyvane::Win32Autostart autostart;
    keyvane::Win32Locale locale;
    keyvane::Win32System system;
    keyvane::Keyboard keyboard(keys);
    // Services holds each platform part; RunKeyvane's result becomes the process exit code.
    keyvane::Services services{gui, keyboard, pauser, shell, icons, files, autostart, locale, system};
    return keyvane::RunKeyvane(services);
}
