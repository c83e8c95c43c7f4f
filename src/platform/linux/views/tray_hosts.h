// Where a tray icon can be shown on this desktop, followed as hosts come and go: no polling,
// only D-Bus signals and X selection events wake the program.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

#include "platform/linux/x11_owners.h"

class QSocketNotifier;

namespace keyvane::qt {

class TrayHosts {
public:
    virtual ~TrayHosts() = default;
    // A StatusNotifierWatcher with a host registered on the session bus: the D-Bus tray of
    // KDE Plasma, of GNOME's AppIndicator extension and of most current panels.
    virtual bool Notifier() const = 0;
    // An XEmbed system tray: an owner of the _NET_SYSTEM_TRAY_S<screen> selection.
    virtual bool Embedded() const = 0;
    // A StatusNotifierWatcher is on the bus and has not answered yet. Qt asks it again, and
    // waits for the answer, when it makes its first tray icon, whatever the icon's protocol.
    virtual bool Unanswered() const { return false; }
    // Called after either answer may have changed; one listener.
    void OnChange(std::function<void()> listener) { listener_ = std::move(listener); }

protected:
    void Changed() const {
        if (listener_) listener_();
    }

private:
    std::function<void()> listener_;
};

// The hosts of the session bus and of an X display (none when `x11Display` is null: Qt
// draws without X and has no XEmbed tray then).
class DesktopTrayHosts : public QObject, public TrayHosts {
    Q_OBJECT

public:
    explicit DesktopTrayHosts(const char* x11Display);
    ~DesktopTrayHosts() override;
    // The hosts of Qt's session bus and of the X display Qt draws on, if it draws on X.
    static std::unique_ptr<DesktopTrayHosts> OfQt();

    bool Notifier() const override { return notifier_; }
    bool Embedded() const override { return embedded_; }
    bool Unanswered() const override { return unanswered_; }

private Q_SLOTS:
    // The watcher's own signals of hosts registering and going.
    void ReadNotifier();

private:
    void WatchBus();
    // Asks the watcher whether a host is registered; the answer decides when it comes. A
    // question asked while another is out waits for that one's answer (a watcher that
    // signals without end gets one question at a time), unless `anew`: the watcher changed.
    void AskNotifier(bool anew);
    void Settle(bool notifier, bool unanswered);
    void WatchDisplay(const char* name);
    void ReadDisplay();

    bool notifier_ = false;
    bool unanswered_ = false;
    unsigned question_ = 0;  // the latest question; only its answer counts
    bool asking_ = false;    // it has not been answered
    bool askAgain_ = false;  // something changed since it was asked
    bool embedded_ = false;
    UniqueDisplay display_;
    unsigned long selection_ = 0;  // the tray selection's atom
    int fixesEventBase_ = 0;
    QSocketNotifier* displayEvents_ = nullptr;
};

}  // namespace keyvane::qt
