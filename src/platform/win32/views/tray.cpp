/*
 * Manages one notification-area icon for an owner window. Create loads the small icon and the Exit
 * picture, builds a one-item popup menu and adds the icon. Each shell call names the icon by owner
 * and ids::kTrayIcon through BaseData, and tip changes and balloons are sent as changes to that
 * icon. The destructor removes the icon only if an add succeeded.
 */
#include "platform/win32/views/tray.h"

#include <shellapi.h>

#include "platform/win32/views/ids.h"
#include "platform/win32/resource.h"
#include "platform/win32/wide.h"

namespace keyvane::win {

namespace {
// The window and id pair is how the shell tells this icon apart, so every call starts from it.
NOTIFYICONDATAW BaseData(HWND owner) {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = owner;
    nid.uID = ids::kTrayIcon;
    return nid;
}
}  // namespace

void Tray::Create(HWND owner, HINSTANCE inst, const std::string& tip, const std::string& exitCaption) {
    owner_ = owner;
    tip_ = Widen(tip);
    // Loaded at the system's small-icon size, which is also the Exit picture's size.
    icon_.Reset(static_cast<HICON>(LoadImageW(inst, MAKEINTRESOURCEW(IDI_KEYVANE), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0)));
    exitPicture_.Load(inst, IDI_EXIT, GetSystemMetrics(SM_CXSMICON));
    menu_.Reset(CreatePopupMenu());
    std::wstring caption = Widen(exitCaption);
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_ID | MIIM_STRING | MIIM_BITMAP;
    mii.wID = ids::kTrayExit;
    mii.dwTypeData = caption.data();
    // HBMMENU_CALLBACK makes the menu ask the owner through WM_MEASUREITEM and WM_DRAWITEM, which
    // MeasureItem and DrawItem answer.
    mii.hbmpItem = HBMMENU_CALLBACK;
    InsertMenuItemW(menu_.Get(), 0, TRUE, &mii);
    Add();
}

Tray::~Tray() { Remove(); }

void Tray::Add() {
    NOTIFYICONDATAW nid = BaseData(owner_);
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = ids::kTrayCallback;
    nid.hIcon = icon_.Get();
    // lstrcpynW cuts the tip to the buffer and always ends it with a null.
    lstrcpynW(nid.szTip, tip_.c_str(), ARRAYSIZE(nid.szTip));
    // A failed add keeps an earlier success, so that Remove still deletes the icon after a failed
    // re-add.
    added_ = Shell_NotifyIconW(NIM_ADD, &nid) != FALSE || added_;
}

void Tray::Remove() {
    if (!added_) return;
    NOTIFYICONDATAW nid = BaseData(owner_);
    Shell_NotifyIconW(NIM_DELETE, &nid);
    added_ = false;
}

void Tray::SetTip(const std::string& tip) {
    const std::wstring w = Widen(tip);
    // An unchanged tip is not sent to the shell again.
    if (w == tip_) return;
    tip_ = w;
    NOTIFYICONDATAW nid = BaseData(owner_);
    nid.uFlags = NIF_TIP;
    lstrcpynW(nid.szTip, tip_.c_str(), ARRAYSIZE(nid.szTip));
    Shell_NotifyIconW(NIM_MODIFY, &nid);
}

void Tray::Balloon(const std::string& title, const std::string& text, int timeoutMs) {
    NOTIFYICONDATAW nid = BaseData(owner_);
    nid.uFlags = NIF_INFO;
    lstrcpynW(nid.szInfoTitle, Widen(title).c_str(), ARRAYSIZE(nid.szInfoTitle));
    lstrcpynW(nid.szInfo, Widen(text).c_str(), ARRAYSIZE(nid.szInfo));
    nid.uTimeout = static_cast<UINT>(timeoutMs);  // the shell may show it longer
    nid.dwInfoFlags = NIIF_INFO;
    Shell_NotifyIconW(NIM_MODIFY, &nid);
}

bool Tray::MeasureItem(MEASUREITEMSTRUCT& item) const {
    if (item.CtlType != ODT_MENU || item.itemID != ids::kTrayExit) return false;
    // For a callback bitmap the box is the picture's square.
    item.itemWidth = static_cast<UINT>(exitPicture_.Size());
    item.itemHeight = static_cast<UINT>(exitPicture_.Size());
    return true;
}

bool Tray::DrawItem(const DRAWITEMSTRUCT& item) const {
    if (item.CtlType != ODT_MENU || item.itemID != ids::kTrayExit) return false;
    const RECT& r = item.rcItem;
    // Drawn at the item's left edge, centred vertically.
    exitPicture_.Draw(item.hDC, r.left, r.top + (r.bottom - r.top - exitPicture_.Size()) / 2,
                      (item.itemState & ODS_DISABLED) != 0);
    return true;
}

UINT Tray::TrackMenu() {
    POINT pt;
    GetCursorPos(&pt);
    // Without the foreground the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(owner_);
    // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND; it is 0 when the menu is
    // dismissed.
    const UINT cmd = static_cast<UINT>(
        TrackPopupMenu(menu_.Get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, pt.x, pt.y, 0, owner_, nullptr));
    // The posted empty message makes the owner's thread run once more, so that the menu closes
    // cleanly and shows properly the next time.
    PostMessageW(owner_, WM_NULL, 0, 0);
    return cmd;
}

}  // namespace keyvane::win
