// The notification-area icon with its menu and balloon.
#pragma once

#include <QString>

#include <functional>
#include <string>

#include "platform/services.h"

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace keyvane {
struct TrayIcon;
}  // namespace keyvane

namespace keyvane::qt {

class TrayHosts;

// What the icon and its menu tell the main view.
struct TrayEvents {
    std::function<void()> click;        // a single click, or the host's activation of the icon
    std::function<void()> doubleClick;  // an XEmbed tray's double click
    std::function<void()> exit;         // the menu's one item
};

// Over the state of the window class's tray icon, which it reads as it mirrors it.
class Tray {
public:
    Tray(const TrayIcon& state, TrayHosts& hosts) : state_(state), hosts_(hosts) {}

    // Makes the menu; the icon comes with FollowHosts.
    void Create(QWidget* owner, const std::string& exitCaption, TrayEvents events);
    // Makes the icon once a host for it exists.
    void FollowHosts();
    // Takes the icon off the panel.
    void Remove();
    // How the icon is hosted now.
    TrayHost Kind() const;
    QSystemTrayIcon* Icon() const { return icon_; }  // null until a host for it exists
    // A line under the hint in the tooltip (where the keys come from).
    void SetNote(const QString& note);
    // Copies the hint to the tooltip when it changed.
    void Mirror();
    void Balloon(const std::string& title, const std::string& text, int timeoutMs);

private:
    void CreateIcon();
    QString ToolTip() const;

    const TrayIcon& state_;  // the window class's
    TrayHosts& hosts_;
    QWidget* owner_ = nullptr;  // the main window, which owns the menu and the icon
    TrayEvents events_;
    QMenu* menu_ = nullptr;
    QSystemTrayIcon* icon_ = nullptr;
    bool overDBus_ = false;  // Qt chose its D-Bus tray when the icon was made
    QString note_;
};

}  // namespace keyvane::qt
