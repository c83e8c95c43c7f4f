#include "platform/linux/views/tray.h"

#include <QMenu>
#include <QStringList>
#include <QSystemTrayIcon>

#include <utility>

#include "platform/linux/qt_text.h"
#include "platform/linux/views/artwork.h"
#include "platform/linux/views/tray_hosts.h"
#include "ui/main.h"

namespace keyvane::qt {

void Tray::Create(QWidget* owner, const std::string& exitCaption, TrayEvents events) {
    owner_ = owner;
    events_ = std::move(events);
    menu_ = new QMenu(owner);
    QAction* exit = menu_->addAction(ExitIcon(), Q(exitCaption));
    QObject::connect(exit, &QAction::triggered, menu_, [this] { events_.exit(); });
}

// Qt picks the icon's protocol once, when the first icon is made, and keeps it for the run:
// D-Bus if a StatusNotifierItem host is on the bus then, XEmbed otherwise. So the icon is
// made only once a host exists, and the host of that protocol is the one followed. Qt asks
// the watcher that choice itself and waits for it: not while the watcher has not answered us.
void Tray::FollowHosts() {
    if (icon_ == nullptr && !hosts_.Unanswered() && (hosts_.Notifier() || hosts_.Embedded())) CreateIcon();
}

void Tray::CreateIcon() {
    overDBus_ = hosts_.Notifier();
    icon_ = new QSystemTrayIcon(ProgramIcon(), owner_);
    icon_->setToolTip(ToolTip());
    icon_->setContextMenu(menu_);
    // A D-Bus host tells its activation (a left click on most panels) as Trigger and never
    // sends DoubleClick; an XEmbed tray sends Trigger on every click, then DoubleClick.
    QObject::connect(icon_, &QSystemTrayIcon::activated, icon_, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) events_.click();
        if (reason == QSystemTrayIcon::DoubleClick) events_.doubleClick();
    });
    if (state_.Visible) icon_->show();
}

void Tray::Remove() {
    if (icon_ != nullptr) icon_->hide();
}

TrayHost Tray::Kind() const {
    if (icon_ == nullptr) return TrayHost::Absent;
    if (overDBus_) return hosts_.Notifier() ? TrayHost::Click : TrayHost::Absent;
    return hosts_.Embedded() ? TrayHost::DoubleClick : TrayHost::Absent;
}

QString Tray::ToolTip() const {
    // The keys' mode stays the second line; lines that the hint adds (a warning) follow it.
    QStringList lines = Q(state_.Hint).split('\n');
    if (!note_.isEmpty()) lines.insert(1, note_);
    return lines.join('\n');
}

void Tray::SetNote(const QString& note) {
    note_ = note;
    if (icon_ != nullptr) icon_->setToolTip(ToolTip());
}

void Tray::Mirror() {
    if (icon_ != nullptr && icon_->toolTip() != ToolTip()) icon_->setToolTip(ToolTip());
}

void Tray::Balloon(const std::string& title, const std::string& text, int timeoutMs) {
    if (icon_ != nullptr) icon_->showMessage(Q(title), Q(text), QSystemTrayIcon::Information, timeoutMs);
}

}  // namespace keyvane::qt
