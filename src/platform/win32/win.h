// windows.h for the Win32 layer. It renames MessageBox to MessageBoxW, which would also rename
// Gui::MessageBox of the core's services; the layer calls MessageBoxW by name instead.
#pragma once

#include <windows.h>

#undef MessageBox
