// The program's pictures, from the artwork in art/: the program icon (window, tray, About)
// and the toolbar and menu pictures.
#pragma once

#include <QIcon>

namespace keyvane::qt {

enum class Picture24 { Add, Edit, Delete, Options, About };

QIcon ProgramIcon();
QIcon ToolbarIcon(Picture24 which);
QIcon ExitIcon();  // the first picture of the main window's small image list

}  // namespace keyvane::qt
