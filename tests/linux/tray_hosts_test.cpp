// The D-Bus tray followed without waiting: watchers of the test's own on a private session
// bus hold the questions they are asked and answer them when the test says. A watcher that
// hangs must not hold up this thread, which reads the keys.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <vector>

#include "platform/linux/views/tray_hosts.h"

namespace keyvane::qt {
namespace {

const QString kService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kPath = QStringLiteral("/StatusNotifierWatcher");

// A StatusNotifierWatcher on a connection of its own that answers nothing by itself.
class HeldWatcher : public QDBusVirtualObject {
public:
    explicit HeldWatcher(const QString& name)
        : name_(name), bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)) {
        bus.registerVirtualObject(kPath, this);
    }
    ~HeldWatcher() override {
        bus.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(name_);
    }
    bool Own() { return bus.registerService(kService); }
    bool Release() { return bus.unregisterService(kService); }
    void Answer(size_t question, bool registered) {
        bus.send(held.at(question).createReply(QVariant::fromValue(QDBusVariant(registered))));
    }
    void SignalHost() { bus.send(QDBusMessage::createSignal(kPath, kService, "StatusNotifierHostRegistered")); }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        held.push_back(message);
        return true;
    }

private:
    QString name_;

public:
    QDBusConnection bus;
    std::vector<QDBusMessage> held;  // the questions asked, in order
};

// Runs the event loop until `done`, or gives up after a generous time.
bool RunUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || clock.elapsed() > 20000) loop.quit();
    });
    check.start(5);
    loop.exec();
    return done();
}

// Asked while its watcher holds the answer, the hosts tell nothing yet and keep the first
// icon back; the answer decides when it comes. Signals that come meanwhile make one more
// question, once the first is answered, rather than one each.
TEST(TrayHosts, TheWatchersAnswerDecidesWhenItComesAndSignalsMeanwhileAskOnce) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "the test runs on a private bus (dbus-run-session)";
    HeldWatcher watcher("held");
    ASSERT_TRUE(watcher.Own());
    DesktopTrayHosts hosts(nullptr);
    int changes = 0;
    hosts.OnChange([&] { ++changes; });
    EXPECT_TRUE(hosts.Unanswered());
    EXPECT_FALSE(hosts.Notifier());
    ASSERT_TRUE(RunUntil([&] { return watcher.held.size() == 1; })) << "the question never reached the watcher";
    for (int i = 0; i < 5; ++i) watcher.SignalHost();
    watcher.Answer(0, true);  // after the signals, on the same connection: they come first
    ASSERT_TRUE(RunUntil([&] { return hosts.Notifier(); }));
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(RunUntil([&] { return watcher.held.size() == 2; })) << "the signals asked nothing";
    EXPECT_TRUE(hosts.Notifier()) << "a question out changes nothing before its answer";
    watcher.Answer(1, false);
    ASSERT_TRUE(RunUntil([&] { return !hosts.Notifier(); }));
    EXPECT_FALSE(hosts.Unanswered());
    EXPECT_EQ(watcher.held.size(), 2u) << "each signal asked again while a question was out";
    EXPECT_EQ(changes, 2);
}

// A watcher that goes and comes back is asked anew at once; the answer to the question it
// held from before is late and no longer counts.
TEST(TrayHosts, ALateAnswerToAnEarlierQuestionNeverOverridesALaterOne) {
    HeldWatcher watcher("returning");
    ASSERT_TRUE(watcher.Own());
    DesktopTrayHosts hosts(nullptr);
    ASSERT_TRUE(RunUntil([&] { return watcher.held.size() == 1; }));
    ASSERT_TRUE(watcher.Release());
    // Asked anew, and answered by the bus: no watcher.
    ASSERT_TRUE(RunUntil([&] { return !hosts.Unanswered(); })) << "the watcher's going was not followed";
    ASSERT_TRUE(watcher.Own());
    ASSERT_TRUE(RunUntil([&] { return watcher.held.size() == 2; })) << "the returning watcher was not asked";
    EXPECT_TRUE(hosts.Unanswered());
    watcher.Answer(1, false);
    ASSERT_TRUE(RunUntil([&] { return !hosts.Unanswered(); }));
    watcher.Answer(0, true);  // late
    watcher.SignalHost();     // asks again once the late answer has been seen
    ASSERT_TRUE(RunUntil([&] { return watcher.held.size() == 3; }));
    EXPECT_FALSE(hosts.Notifier()) << "the late answer to the first question decided";
    watcher.Answer(2, true);
    EXPECT_TRUE(RunUntil([&] { return hosts.Notifier(); }));
}

}  // namespace
}  // namespace keyvane::qt

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
