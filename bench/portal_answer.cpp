// How long the portal client takes over a very large answer to BindShortcuts: the list read
// from the message once, then matched against what was asked. Sent to itself over the session
// bus (run it under dbus-run-session), so that the answer is read as it arrives from a portal.
// Prints one line: entries, ms to read them, ms to match them with the list's ten combinations.
// (Only as much of the answer is read as ten asked shortcuts could need.)
#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/linux/keys/portal_wire.h"

namespace {

class Receiver : public QObject {
    Q_OBJECT
public:
    QDBusMessage got;
    bool done = false;
public slots:
    void Take(const QDBusMessage& message) {
        got = message;
        done = true;
    }
};

// Asks nothing: the matching alone is measured.
struct NoCalls : keyvane::portal::Calls {
    void AskVersion(unsigned) override {}
    std::string CreateSession(unsigned, const std::vector<keyvane::Combination>&) override { return "/s"; }
    void BindShortcuts(unsigned, const std::string&, const std::vector<keyvane::Combination>&) override {}
    void CloseSession(unsigned, const std::string&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int entries = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300000;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fputs("portal_answer: no session bus (run it under dbus-run-session)\n", stderr);
        return 1;
    }
    keyvane::portal::RegisterTypes();
    Receiver receiver;
    bus.connect(bus.baseService(), "/bench", "org.example.Bench", "Response", &receiver, SLOT(Take(QDBusMessage)));
    std::vector<keyvane::Combination> answered;
    for (int i = 0; i < entries; ++i) {
        answered.push_back({{}, "K", "shortcut-" + std::to_string(i), "k", "Row " + std::to_string(i)});
    }
    // A list of ten, answered with every entry: the ten first, then the rest.
    const std::vector<keyvane::Combination> asked(answered.begin(), answered.begin() + 10);
    QList<keyvane::PortalShortcut> list = keyvane::portal::ShortcutsOf(answered);
    QDBusMessage signal = QDBusMessage::createSignal("/bench", "org.example.Bench", "Response");
    signal << 0u << QVariantMap{{"shortcuts", QVariant::fromValue(list)}};
    bus.send(signal);
    while (!receiver.done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    QElapsedTimer clock;
    clock.start();
    const auto results = qdbus_cast<QVariantMap>(receiver.got.arguments()[1]);
    const keyvane::portal::Listed listed =
        keyvane::portal::ReadListed(results, keyvane::portal::ListedLimit(asked.size()));
    const double readMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;

    NoCalls calls;
    keyvane::BoundKeys keys;
    keyvane::DesktopBindings::Events events;
    size_t granted = 0;
    events.bound = [&](const keyvane::BindReport& report) { granted = report.granted.size(); };
    keyvane::portal::Session session(calls, keys, events);
    session.Bind(asked);
    session.OnVersion(1, 1u, "");
    session.OnCreated(2, "/s", {});
    clock.restart();
    session.OnBound(3, listed);
    const double matchMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    std::printf("%d entries: read in %.1f ms, matched (%zu granted) in %.1f ms\n", entries, readMs, granted, matchMs);
    return granted == asked.size() ? 0 : 1;
}

#include "portal_answer.moc"
