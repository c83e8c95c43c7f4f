// The numbers by which the Win32 views find their controls, commands, messages and timers:
// each one named once here. Resource numbers live in resource.h, which keyvane.rc reads.
#pragma once

#include "platform/win32/win.h"

namespace keyvane::win::ids {

// WM_COMMAND ids of the toolbar buttons.
enum ToolbarCommand : int { kAdd = 1001, kEdit, kDelete, kOptions, kAbout };
inline constexpr int kGrid = 1010;  // the shortcut grid, a child of the main window

// The main window's one icon in the notification area, its callback and its menu's command.
inline constexpr UINT kTrayIcon = 1;
inline constexpr UINT kTrayCallback = WM_APP + 1;
inline constexpr UINT kTrayExit = 2001;

// Posted by the grid to its parent when the user has resized a column: stretch again.
inline constexpr UINT kRestretch = WM_APP + 7;

// Posted by the list folder's watch thread to the main window when something in it changed.
inline constexpr UINT kListFolderChanged = WM_APP + 9;

inline constexpr UINT_PTR kTickTimer = 1;    // the main window's 10 ms tick
inline constexpr UINT_PTR kSettleTimer = 2;  // the wait for changes of the list to settle

// Dialog controls. OK and Cancel are IDOK and IDCANCEL, which the dialog manager sends for
// Enter and Esc.
namespace editor {
enum : int {
    kDescription = 100,  // the upper panel
    kNameLabel,
    kName,
    kFileLabel,
    kFile,
    kBrowse,  // the file name's "..." button
    kParamsLabel,
    kParams,
    kStartupLabel,
    kStartup,
    kKeyboard,  // the lower panel
    kShift,
    kAlt,
    kCtrl,
    kWin,
    kKey,
};
}  // namespace editor

namespace options {
enum : int { kGroup = 100, kStartWithWin, kExport, kImport };
}  // namespace options

namespace about {
enum : int { kForum = 100, kWebPage, kDonate };
}  // namespace about

}  // namespace keyvane::win::ids
