// The notification-area icon with its menu and balloon.
#pragma once

#include "platform/win32/win.h"

#include <string>

#include "platform/win32/handles.h"
#include "platform/win32/views/pictures.h"

namespace keyvane::win {

// It sends ids::kTrayCallback to its owner; its menu's one item is ids::kTrayExit.
class Tray {
public:
    void Create(HWND owner, HINSTANCE inst, const std::string& tip, const std::string& exitCaption);
    ~Tray();
    // (Re)adds the icon; also after Explorer has restarted and lost it.
    void Add();
    void Remove();
    void SetTip(const std::string& tip);
    void Balloon(const std::string& title, const std::string& text, int timeoutMs);
    // Shows the menu at the cursor and returns the chosen command, or 0.
    UINT TrackMenu();
    // The menu item's picture is drawn by us, with its alpha channel (HBMMENU_CALLBACK).
    bool MeasureItem(MEASUREITEMSTRUCT& item) const;
    bool DrawItem(const DRAWITEMSTRUCT& item) const;

private:
    HWND owner_ = nullptr;
    std::wstring tip_;
    bool added_ = false;
    ScopedIcon icon_;
    AlphaPicture exitPicture_;
    ScopedMenu menu_;
};

}  // namespace keyvane::win
