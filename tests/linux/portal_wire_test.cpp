// The portal's wire: object paths, the shortcut lists, and answers read with their types
// checked, as they arrive through a real bus (the test runs on a private one).
#include <gtest/gtest.h>

#include <iterator>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QObject>

#include "platform/linux/keys/portal_wire.h"

namespace keyvane::portal {
namespace {

TEST(PortalWire, PathsAreTheCallersUniqueNameWithUnderscoresAndOurToken) {
    EXPECT_EQ(RequestPath(":1.42", "keyvane_c3"), "/org/freedesktop/portal/desktop/request/1_42/keyvane_c3");
    EXPECT_EQ(SessionPath(":1.42"), "/org/freedesktop/portal/desktop/session/1_42/keyvane");
}

TEST(PortalWire, RefusalsAndCallErrorsSayWhatHappened) {
    EXPECT_EQ(Refusal(1), "the request was cancelled (response 1)");
    EXPECT_EQ(Refusal(2), "the portal ended the request (response 2)");
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kShortcuts, "BindShortcuts");
    EXPECT_EQ(CallError(call, call.createErrorReply("org.example.Nope", "not today")),
              "BindShortcuts failed: org.example.Nope (not today)");
    EXPECT_EQ(CallError(call, call.createErrorReply("org.example.Nope", "")), "BindShortcuts failed: org.example.Nope");
}

// A session handle is a string by the interface and an object path from some portals; anything
// else names no session.
TEST(PortalWire, ASessionHandleIsAStringOrAnObjectPath) {
    EXPECT_EQ(SessionHandle({{"session_handle", QString("/s/1")}}), "/s/1");
    EXPECT_EQ(SessionHandle({{"session_handle", QVariant::fromValue(QDBusObjectPath("/s/2"))}}), "/s/2");
    EXPECT_EQ(SessionHandle({{"session_handle", 7}}), "");
    EXPECT_EQ(SessionHandle({}), "");
}

TEST(PortalWire, AVersionIsAnUnsignedNumberAndAnythingElseSaysWhyThereIsNone) {
    const QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.DBus.Properties", "Get");
    EXPECT_EQ(ReadVersion(get.createErrorReply("org.freedesktop.DBus.Error.ServiceUnknown", "")).why,
              "no desktop portal runs on the session bus");
    EXPECT_EQ(ReadVersion(get.createErrorReply("org.freedesktop.DBus.Error.UnknownProperty", "")).why,
              "the desktop portal offers no global shortcuts (org.freedesktop.DBus.Error.UnknownProperty)");
    EXPECT_FALSE(ReadVersion(get.createErrorReply("org.freedesktop.DBus.Error.UnknownProperty", "")).number);
}

// Receives the signals the test sends itself.
class Receiver : public QObject {
    Q_OBJECT
public:
    std::vector<QDBusMessage> got;
public slots:
    void Take(const QDBusMessage& message) { got.push_back(message); }
};

// The lists go out as a(sa{sv}) and come back readable; a list of another type is named by
// its type; an answer without one lists nothing.
TEST(PortalWire, ShortcutListsRoundTripThroughABusAndOtherTypesAreNamed) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "the test runs on a private session bus (dbus-run-session)";
    RegisterTypes();
    Receiver receiver;
    ASSERT_TRUE(
        bus.connect(bus.baseService(), "/test", "org.example.Test", "Answer", &receiver, SLOT(Take(QDBusMessage))));
    Modifiers ctrlShift;
    ctrlShift.ctrl = ctrlShift.shift = true;
    std::vector<Combination> combinations{{ctrlShift, "K", "shift-ctrl-k", "SHIFT+CTRL+k", "Probe, Twin"},
                                          {Modifiers{}, "F5", "f5", "F5", ""}};
    QList<PortalShortcut> granted = ShortcutsOf(combinations);
    EXPECT_EQ(granted[0].properties.value("description").toString(), "Probe, Twin");
    EXPECT_EQ(granted[1].properties.value("description").toString(), "f5");  // never empty
    EXPECT_EQ(granted[0].properties.value("preferred_trigger").toString(), "SHIFT+CTRL+k");
    granted[0].properties["trigger_description"] = "Shift+Ctrl+K";
    granted[1].properties["trigger_description"] = 5;  // not text: no keys given
    const QVariantMap answers[] = {
        {{"shortcuts", QVariant::fromValue(granted)}, {"session_handle", QVariant::fromValue(QDBusObjectPath("/s"))}},
        {{"shortcuts", QVariant::fromValue(QStringList{"a"})}},
        {{"shortcuts", QVariantMap{{"a", 1}}}},
        {},
    };
    for (uint i = 0; i < std::size(answers); ++i) {
        QDBusMessage signal = QDBusMessage::createSignal("/test", "org.example.Test", "Answer");
        signal << i << answers[i];
        ASSERT_TRUE(bus.send(signal));
    }
    QElapsedTimer waited;
    waited.start();
    while (receiver.got.size() < 4 && waited.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    ASSERT_EQ(receiver.got.size(), 4u);
    // Each answer by the number it was sent with: the bus need not hand them over in order.
    const auto results = [&](size_t i) {
        for (const QDBusMessage& message : receiver.got) {
            if (message.arguments()[0].toUInt() == i) return qdbus_cast<QVariantMap>(message.arguments()[1]);
        }
        ADD_FAILURE() << "no answer " << i;
        return QVariantMap{};
    };

    const Listed listed = ReadListed(results(0), 10);
    EXPECT_TRUE(listed.present);
    EXPECT_EQ(listed.wrongType, "");
    EXPECT_EQ(listed.shortcuts, (std::vector<GrantedShortcut>{{"shift-ctrl-k", "Shift+Ctrl+K"}, {"f5", ""}}));
    EXPECT_EQ(SessionHandle(results(0)), "/s");
    // An answer is read no further than its limit: a portal cannot hold the program up by
    // listing far more than it was asked.
    EXPECT_EQ(ReadListed(results(0), 1).shortcuts, (std::vector<GrantedShortcut>{{"shift-ctrl-k", "Shift+Ctrl+K"}}));

    // Qt reads some types itself, others are left as arguments: both are named.
    for (const auto& [i, type] : {std::pair<size_t, std::string>{1, "QStringList"}, {2, "a{sv}"}}) {
        const Listed other = ReadListed(results(i), 10);
        EXPECT_TRUE(other.present);
        EXPECT_EQ(other.wrongType, type);
        EXPECT_TRUE(other.shortcuts.empty());
    }
    EXPECT_FALSE(ReadListed(results(3), 10).present);
}

}  // namespace
}  // namespace keyvane::portal

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "portal_wire_test.moc"
