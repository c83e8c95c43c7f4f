// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts), the
// way a Wayland compositor hands keys to a program whose windows do not have the focus.
// Every combination of the table is bound as one shortcut; its activations hold its keys
// down in a BoundKeys that the tick reads like any keyboard.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <string>
#include <vector>

#include "platform/linux/shell.h"
#include "platform/services.h"
#include "watcher/bindings.h"

namespace keyvane {

// What the start found of the portal, before the application object with its platform is
// made: the portal is asked on the session bus, whose connection lives on afterwards.
struct PortalStart {
    enum class Outcome {
        Absent,  // no portal, or one without GlobalShortcuts
        Failed,  // it has GlobalShortcuts but refused or failed to open a session
        Ready,
    };
    Outcome outcome = Outcome::Absent;
    std::string why;       // for Absent and Failed: what happened, one sentence
    unsigned version = 0;  // of the interface
    QString session;       // the open session, when Ready
};

// Registers `appId` where the portal has a registry, asks it for its GlobalShortcuts version,
// and opens a first session. Needs a QCoreApplication (or QApplication); waits up
// to `timeoutMs` for each answer.
PortalStart StartPortal(const std::string& appId, int timeoutMs);

// Catches the Response of one portal request (a helper of StartPortal and PortalShortcuts).
class PortalResponse : public QObject {
    Q_OBJECT

public:
    std::function<void(unsigned, const QVariantMap&)> onResponse;

public slots:
    void OnResponse(const QDBusMessage& message);
};

class PortalShortcuts : public QObject, public KeyboardState, public ShortcutBinder, public ActivationTokens {
    Q_OBJECT

public:
    // `session` is the session StartPortal opened; `onFailure` shows what went wrong with a
    // later binding (once per failure).
    PortalShortcuts(const QString& session, Locale& locale, std::function<void(const std::string&)> onFailure);
    ~PortalShortcuts() override;

    void Refresh() override { keys_.Refresh(); }
    bool IsDown(int vk) override { return keys_.IsDown(vk); }
    bool AnyKeyDown() override { return keys_.AnyKeyDown(); }

    // Binds every combination of the table, in a session of its own.
    void Bind(const ShortcutTable& table) override;

    std::string TakeActivationToken() override;

private slots:
    void OnActivated(const QDBusMessage& message);
    void OnDeactivated(const QDBusMessage& message);

private:
    enum class Stage { Idle, Creating, Binding };
    void Next();
    void CreateSession();
    void BindShortcuts();
    // Sends a request whose Response comes to OnResponse; false (failure reported) when the
    // call itself fails.
    bool Request(const QDBusMessage& call, const QString& token);
    void OnResponse(unsigned code, const QVariantMap& results);
    void CloseSession(const QString& session);
    void Fail(const std::string& why);

    QDBusConnection bus_;
    Locale& locale_;
    std::function<void(const std::string&)> onFailure_;
    BoundKeys keys_;
    Stage stage_ = Stage::Idle;
    PortalResponse response_;
    QString request_;           // the path whose Response is awaited
    QString session_;           // the session whose bindings are in force
    QString candidate_;         // the new session being bound
    bool freshSession_ = true;  // session_ came from the start and has bound nothing yet
    std::vector<Combination> wanted_, bound_, binding_;
    std::vector<Combination> tried_;  // the last binding asked for, granted or not
    bool told_ = false;               // Bind has been called
    std::string token_;
    unsigned serial_ = 0;
};

}  // namespace keyvane
