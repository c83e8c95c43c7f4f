// sway's IPC as Keyvane speaks it: the framing and the answers checked, then the source itself
// against a stand-in of sway's socket (a QLocalServer answering as sway 1.7 does), for what
// the real sway of the end-to-end tests cannot be made to do: answers that do not read, stray
// bytes, silence, a socket that goes away.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/keys/sway.h"
#include "platform/linux/keys/sway_ipc.h"
#include "watcher/keys.h"

namespace keyvane::sway {
namespace {

// Tests how Keyvane talks to sway over its IPC socket, at two levels: first the pure helpers
// (frame cutting, answer and event parsing, activation commands), then SwayBindings run against
// FakeSway, a QLocalServer that answers the way sway does. C builds a Combination from a letter
// code, where S means shift, C means ctrl and W means win. Until pumps the Qt event loop so that
// both the fake and the source can make progress while a test waits on a condition. SwayStandIn
// wires one FakeSway to one Source per test, and Start must run before any events are sent,
// because events go to the connection that subscribed.
Combination C(const std::string& mods, const std::string& key) {
    Modifiers m;
    m.shift = mods.find('S') != std::string::npos;
    m.ctrl = mods.find('C') != std::string::npos;
    m.win = mods.find('W') != std::string::npos;
    return {m, key, CombinationId(m, key), PreferredTrigger(m, key), "Row " + key};
}

// Polls `done` and runs pending Qt events for up to 20 ms between checks; returns false once `ms`
// has passed without success, so callers wrap it in ASSERT_TRUE. A predicate that is never true
// (as in the gone-sway test) just lets events run for `ms`.
bool Until(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST(SwayIpc, FramesAreCutFromAnyStreamAndJunkCostsOnlyItself) {
    // Two well-formed frames are embedded in junk; each byte is appended on its own, so the reader
    // must resynchronise and keep partial headers across calls.
    const std::string a = Frame(kRunCommand, R"([{"success":true}])");
    const std::string b = Frame(kBindingEvent, "{}");
    std::uint32_t huge = kMaxPayload + 1;
    // The length field holds kMaxPayload + 1 in host byte order, followed by a zero type, so the
    // header is complete but its length is over the limit and the frame must be dropped.
    const std::string bogus = "i3-ipc" + std::string(reinterpret_cast<const char*>(&huge), 4) + std::string(4, '\0');
    FrameReader r;
    const std::string stream = "noise" + a + bogus + "i3-i" + b;
    for (const char c : stream) r.Append(std::string_view(&c, 1));  // byte by byte
    auto m = r.Next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, kRunCommand);
    EXPECT_EQ(m->payload, R"([{"success":true}])");
    m = r.Next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, kBindingEvent);
    EXPECT_EQ(m->payload, "{}");
    EXPECT_FALSE(r.Next());
    // The skipped count is 5 bytes of "noise", plus the 14-byte bogus header (6 magic, 4 length, 4
    // type), plus the 4 bytes of the cut-off magic "i3-i" before b: 5 + 14 + 4 = 23.
    EXPECT_EQ(r.Skipped(), 5u + bogus.size() + 4u);
    // The first 10 bytes end inside the header, so Next must wait rather than skip them as junk.
    r.Append(a.substr(0, 10));  // a frame's first bytes wait for the rest
    EXPECT_FALSE(r.Next());
    r.Append(a.substr(10));
    EXPECT_TRUE(r.Next());
}

TEST(SwayIpc, AnswersAndEventsAreReadWithTheirShapesChecked) {
    const auto results = ReadCommandResults(R"([{"success":true},{"success":false,"error":"Unknown key 'x'"}])");
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 2u);
    EXPECT_TRUE((*results)[0].success);
    EXPECT_EQ((*results)[1].error, "Unknown key 'x'");
    // An object where an array is expected, a non-boolean success value, or truncated JSON each
    // yield no result rather than a partial one.
    EXPECT_FALSE(ReadCommandResults(R"({"success":true})"));
    EXPECT_FALSE(ReadCommandResults(R"([{"success":"yes"}])"));
    EXPECT_FALSE(ReadCommandResults("[{"));
    EXPECT_TRUE(ReadSubscribed(R"({"success": true})"));
    EXPECT_FALSE(ReadSubscribed(R"({"success": false})"));
    EXPECT_FALSE(ReadSubscribed("]"));
    EXPECT_EQ(ReadConfigText(R"({"config":"set $mod Mod4\n"})"), "set $mod Mod4\n");
    EXPECT_FALSE(ReadConfigText(R"({"config":7})"));

    // Each row pairs a raw event with the kind and command it must read as. Malformed or unknown
    // events read as Other with an empty command, never as a Binding.
    struct {
        std::uint32_t type;
        const char* json;
        Event::Kind kind;
        std::string command;
    } events[] = {
        {kBindingEvent, R"({"change":"run","binding":{"command":"nop keyvane:win-7"}})", Event::Kind::Binding,
         "nop keyvane:win-7"},
        {kBindingEvent, R"({"change":"run","binding":{"command":7}})", Event::Kind::Other, ""},
        {kBindingEvent, R"({"change":"run"})", Event::Kind::Other, ""},
        {kBindingEvent, R"({"change":"run","binding":{"command":"nop keyvane:win-7")", Event::Kind::Other, ""},
        {kWorkspaceEvent, R"({"change":"reload","old":null,"current":null})", Event::Kind::Reload, ""},
        {kWorkspaceEvent, R"({"change":"focus"})", Event::Kind::Other, ""},
        {kShutdownEvent, R"({"change":"exit"})", Event::Kind::Shutdown, ""},
        {kEvent | 2, R"({"change":"resize"})", Event::Kind::Other, ""},
    };
    for (const auto& e : events) {
        SCOPED_TRACE(e.json);
        const Event got = ReadEvent(e.type, e.json);
        EXPECT_EQ(got.kind, e.kind);
        EXPECT_EQ(got.command, e.command);
    }
}

TEST(SwayIpc, OnlyOurOwnCommandsExactlyAreActivations) {
    EXPECT_EQ(ReadActivation("nop keyvane:shift-ctrl-k")->id, "shift-ctrl-k");
    EXPECT_FALSE(ReadActivation("nop keyvane:shift-ctrl-k")->up);
    EXPECT_TRUE(ReadActivation("nop keyvane:alt-f5:up")->up);
    // The match is exact: the prefix must be "nop keyvane:" with one space, the id must be
    // non-empty and lowercase, the only suffix allowed is a single ":up", and nothing may follow.
    // A chained "; exec x" or a doubled space is rejected.
    for (const char* other : {"nop keyvane:", "nop keyvane:Win-7", "nop keyvane:win-7; exec x", "nop keyvane:a:down",
                              "nop  keyvane:win-7", "exec keyvane:win-7", "nop keyvane:win-7:up:up"}) {
        EXPECT_FALSE(ReadActivation(other)) << other;
    }
    EXPECT_EQ(PressCommand("win-7"), "nop keyvane:win-7");
    EXPECT_EQ(ReleaseCommand("win-7"), "nop keyvane:win-7:up");
}

// A stand-in of sway's socket: answers GET_CONFIG with `config`, SUBSCRIBE with success, and
// each RUN_COMMAND with one result per command (a failure for those named in `refuse`); keeps
// every command run, and can send events and bytes of its own.
class FakeSway {
public:
    // Every accepted connection gets its readyRead routed to Read. The count of connections lets
    // tests check that the source opens exactly two sockets and does not reconnect.
    explicit FakeSway(const QString& path) {
        server.listen(path);
        QObject::connect(&server, &QLocalServer::newConnection, [this] {
            while (QLocalSocket* s = server.nextPendingConnection()) {
                ++connections;
                QObject::connect(s, &QLocalSocket::readyRead, [this, s] { Read(s); });
            }
        });
    }
    // Each socket keeps its own FrameReader in `readers`, so frames split across reads are joined
    // per connection.
    void Read(QLocalSocket* s) {
        FrameReader& frames = readers[s];
        frames.Append(s->readAll().toStdString());
        while (auto m = frames.Next()) {
            if (m->type == kSubscribe) {
                // The socket that subscribes is remembered as the event connection; the one that
                // asks for the config becomes `commands`, so tests can send events or close each
                // one.
                listener = s;
                if (answerSubscribe) Send(s, kSubscribe, subscribeAnswer);
            } else if (m->type == kGetConfig) {
                commands = s;
                ++configReads;
                // With `answer` false the request is read but never answered, which lets tests
                // exercise the source's timeout.
                if (answer) Send(s, kGetConfig, QJsonConfig());
            } else if (m->type == kRunCommand) {
                std::string results;
                std::size_t at = 0;
                // The payload is split on "; ". `at <= size` lets an empty payload still count as
                // one empty command, and `end + 2` steps over the separator. For "a; b" this gives
                // "a", then "b", then at = 6 > 4 ends the loop.
                for (std::size_t end; at <= m->payload.size(); at = end + 2) {
                    end = m->payload.find("; ", at);
                    if (end == std::string::npos) end = m->payload.size();
                    const std::string one = m->payload.substr(at, end - at);
                    run.push_back(one);
                    // An empty `refuse` lets everything succeed. Otherwise any command containing
                    // that text fails, so refusing "Mod4+7" fails both the press and the --release
                    // binding.
                    const bool ok = refuse.empty() || one.find(refuse) == std::string::npos;
                    results += std::string(results.empty() ? "" : ",") +
                               (ok ? R"({"success":true})" : R"({"success":false,"error":"Unknown key"})");
                }
                if (answer) Send(s, kRunCommand, "[" + results + "]");
            }
        }
    }
    // Only newlines are escaped, so configs given to the fake must not contain quotes or
    // backslashes.
    std::string QJsonConfig() const {
        std::string escaped;
        for (const char c : config) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
        return R"({"config":")" + escaped + "\"}";
    }
    static void Send(QLocalSocket* s, std::uint32_t type, const std::string& payload) {
        const std::string frame = Frame(type, payload);
        s->write(frame.data(), static_cast<qint64>(frame.size()));
        s->flush();
    }
    // Events go only to the subscribed connection, so Start (or a subscription) must come first or
    // `listener` is null.
    void Event(std::uint32_t type, const std::string& json) { Send(listener, type, json); }
    void Binding(const std::string& command) {
        // The command is placed into the JSON unescaped; the tests' commands contain no quotes.
        Event(kBindingEvent, R"({"change":"run","binding":{"command":")" + command + R"(","event_state_mask":[]}})");
    }
    // Returns the commands run from index `from` on; tests take `from` from run.size() just before
    // the step under test.
    std::vector<std::string> Since(std::size_t from) const {
        return {run.begin() + static_cast<long>(from), run.end()};
    }

    QLocalServer server;
    std::map<QLocalSocket*, FrameReader> readers;
    QLocalSocket* commands = nullptr;
    QLocalSocket* listener = nullptr;
    std::string config;
    std::string refuse;  // a part of the commands that fail
    std::string subscribeAnswer = R"({"success":true})";
    bool answer = true, answerSubscribe = true;
    std::vector<std::string> run;
    int connections = 0, configReads = 0;
};

// The source over the stand-in, and everything it tells.
struct Source {
    // Records every callback the source fires, in order. `unavailable` keeps each reason with the
    // flag the source passes; in SwayStart, an unset SWAYSOCK passes false and a silent sway
    // passes true. The timeout is the time allowed for each answer.
    explicit Source(const std::string& path, int timeoutMs = 3000) {
        DesktopBindings::Events e;
        e.unavailable = [this](const std::string& why, bool failed) { unavailable.push_back({why, failed}); };
        e.bound = [this](const BindReport& r) { reports.push_back(r); };
        e.failed = [this](const BindFailure& f) { failures.push_back(f.why); };
        e.state = [this](const std::string& note) { notes.push_back(note); };
        e.log = [this](const std::string& line) { lines.push_back(line); };
        bindings = std::make_unique<SwayBindings>(path, e, timeoutMs);
    }
    std::vector<std::pair<std::string, bool>> unavailable;
    std::vector<BindReport> reports;
    std::vector<std::string> failures, notes, lines;
    std::unique_ptr<SwayBindings> bindings;
};

struct SwayStandIn : testing::Test {
    // Members are constructed in declaration order and destroyed in reverse: the temporary
    // directory exists before the socket path is built, the fake listens before the source can
    // connect, and the source is destroyed before the fake.
    QTemporaryDir dir;
    QString path = dir.path() + "/sway-ipc.sock";
    FakeSway sway{path};
    Source source{path.toStdString()};

    void Start(const std::vector<Combination>& wanted) {
        source.bindings->Bind(wanted);
        // Binding is asynchronous, so this waits for either outcome, a report or an
        // unavailability. The message on the next line is only built when that assertion fails, so
        // indexing [0] there is only reached when it is non-empty.
        ASSERT_TRUE(Until([&] { return !source.reports.empty() || !source.unavailable.empty(); }));
        ASSERT_TRUE(source.unavailable.empty()) << source.unavailable[0].first;
    }
    // Refreshes the source's keyboard state and checks the key and each named modifier (left ctrl,
    // left win, shift). Modifiers not named are not checked.
    bool Down(const std::string& mods, const std::string& key) {
        KeyboardState& keys = source.bindings->Keys();
        keys.Refresh();
        bool down = keys.IsDown(KeyNameToVirtualKey(key));
        if (mods.find('S') != std::string::npos) down = down && keys.IsDown(vk::Shift);
        if (mods.find('C') != std::string::npos) down = down && keys.IsDown(vk::LControl);
        if (mods.find('W') != std::string::npos) down = down && keys.IsDown(vk::LWin);
        return down;
    }
};

TEST_F(SwayStandIn, BindsWhatTheConfigLeavesFreeInTheDefaultModeAndTellsWhyTheRestIsLeft) {
    sway.config = "set $mod Mod4\nbindsym $mod+j exec foot\n";
    // `$mod` is set to Mod4 in the config, so win-j is taken by the user's binding. Only
    // shift-ctrl-k gets its press and --release bindings, and win-j appears in `why`. Two
    // connections are opened: one for commands and one for events.
    Start({C("W", "J"), C("SC", "K")});
    EXPECT_EQ(sway.run,
              (std::vector<std::string>{"mode default bindsym Shift+Ctrl+k nop keyvane:shift-ctrl-k",
                                        "mode default bindsym --release Shift+Ctrl+k nop keyvane:shift-ctrl-k:up"}));
    const BindReport& r = source.reports.back();
    ASSERT_EQ(r.granted.size(), 1u);
    EXPECT_EQ(r.granted[0].id, "shift-ctrl-k");
    EXPECT_EQ(r.asked.size(), 2u);
    EXPECT_EQ(r.why, (std::map<std::string, std::string>{{"win-j", "your sway config binds it"}}));
    EXPECT_EQ(sway.connections, 2);
}

TEST_F(SwayStandIn, OurBindingEventsPressAndReleaseAndNothingElseDoes) {
    Start({C("SC", "K"), C("W", "7")});
    sway.Binding("nop keyvane:shift-ctrl-k");
    ASSERT_TRUE(Until([&] { return Down("SC", "K"); }));
    sway.Binding("nop keyvane:shift-ctrl-k:up");
    // The ":up" command releases every key the press put down.
    ASSERT_TRUE(Until([&] { return !source.bindings->Keys().AnyKeyDown(); }));

    // Input that is none of ours, or that does not read, changes nothing, and the connection
    // goes on working after it.
    sway.Binding("nop keyvane:win-j");             // not bound by us
    // None of these must press anything, nor break the stream for the final win-7 press, which
    // proves the connection still works.
    sway.Binding("nop keyvane:win-7; exec foot");  // not exactly ours
    sway.Binding("exec keyvane:win-7");
    sway.Event(kBindingEvent, R"({"change":"run","binding":{"command":"nop keyvane:win-7")");  // cut short
    sway.Event(kBindingEvent, "[]");
    // The length field is all 0xff bytes, far over the payload limit, so the reader has to skip
    // this header and the trailing bytes before the next frame.
    const std::string impossible = std::string("i3-ipc") + std::string(4, '\xff') + std::string(4, '\0') + " garbage";
    sway.listener->write(impossible.data(), static_cast<qint64>(impossible.size()));
    sway.Event(kEvent | 2, R"({"change":"resize"})");
    sway.Binding("nop keyvane:win-7");
    ASSERT_TRUE(Until([&] { return Down("W", "7"); }));
    // Checks that none of the junk re-pressed the combination released earlier.
    EXPECT_FALSE(Down("SC", "K"));
}

TEST_F(SwayStandIn, AChangeOfTheListUnbindsWhatWentAndBindsWhatCame) {
    Start({C("SC", "K"), C("W", "7")});
    const std::size_t before = sway.run.size();
    // win-7 stays and is not rebound; shift-ctrl-k is unbound (press and release) before win-j is
    // bound, in that order.
    source.bindings->Bind({C("W", "7"), C("W", "J")});
    ASSERT_TRUE(Until([&] { return source.reports.size() == 2; }));
    EXPECT_EQ(sway.Since(before),
              (std::vector<std::string>{"mode default unbindsym Shift+Ctrl+k",
                                        "mode default unbindsym --release Shift+Ctrl+k",
                                        "mode default bindsym Mod4+j nop keyvane:win-j",
                                        "mode default bindsym --release Mod4+j nop keyvane:win-j:up"}));
    EXPECT_EQ(source.reports.back().granted.size(), 2u);
    // shift-ctrl-k is no longer ours, so its press must be ignored while the win-j press still
    // lands.
    sway.Binding("nop keyvane:shift-ctrl-k");
    sway.Binding("nop keyvane:win-j");
    ASSERT_TRUE(Until([&] { return Down("W", "J"); }));
    EXPECT_FALSE(Down("SC", "K"));
}

TEST_F(SwayStandIn, AfterAReloadTheConfigIsReadAgainAndEverythingFreeIsBoundAgain) {
    Start({C("SC", "K"), C("W", "7")});
    sway.Binding("nop keyvane:win-7");  // held as the reload comes: the reload lets it go
    ASSERT_TRUE(Until([&] { return Down("W", "7"); }));
    // The new config takes Mod4+7, so after the reload win-7 is left and only shift-ctrl-k is
    // bound again; the config is read a second time.
    sway.config = "bindsym Mod4+7 workspace 7\n";
    const std::size_t before = sway.run.size();
    sway.Event(kWorkspaceEvent, R"({"change":"reload","old":null,"current":null})");
    ASSERT_TRUE(Until([&] { return source.reports.size() == 2; }));
    EXPECT_EQ(sway.configReads, 2);
    EXPECT_EQ(sway.Since(before),
              (std::vector<std::string>{"mode default bindsym Shift+Ctrl+k nop keyvane:shift-ctrl-k",
                                        "mode default bindsym --release Shift+Ctrl+k nop keyvane:shift-ctrl-k:up"}));
    EXPECT_EQ(source.reports.back().why.at("win-7"), "your sway config binds it");
    // The key held before the reload has been released.
    EXPECT_FALSE(source.bindings->Keys().AnyKeyDown());
}

TEST_F(SwayStandIn, ACombinationSwayRefusesIsNamedWithItsAnswer) {
    sway.refuse = "Mod4+7";
    Start({C("SC", "K"), C("W", "7")});
    const BindReport& r = source.reports.back();
    ASSERT_EQ(r.granted.size(), 1u);
    // The reason carries sway's own error text from the fake's failure answer.
    EXPECT_EQ(r.why.at("win-7"), "sway refused it: Unknown key");
}

TEST_F(SwayStandIn, AtExitEveryBindingOfOursIsUnboundAndNoneOfTheUsers) {
    sway.config = "bindsym Mod4+j exec foot\n";
    Start({C("SC", "K"), C("W", "J")});
    const std::size_t before = sway.run.size();
    // The stand-in answers on this thread's event loop, which does not run while the source
    // waits for the answer: the source gives up after its short wait, and what it sent is
    // read afterwards (the end-to-end tests see real sway take it).
    source.bindings.reset();
    // Only our shift-ctrl-k bindings are unbound; the user's Mod4+j from the config is not
    // touched.
    ASSERT_TRUE(Until([&] { return sway.run.size() > before; }));
    EXPECT_EQ(sway.Since(before), (std::vector<std::string>{"mode default unbindsym Shift+Ctrl+k",
                                                            "mode default unbindsym --release Shift+Ctrl+k"}));
}

TEST_F(SwayStandIn, WhenSwayGoesNothingIsBoundAndTheTooltipSaysSoWithoutReconnecting) {
    Start({C("SC", "K")});
    sway.Binding("nop keyvane:shift-ctrl-k");
    ASSERT_TRUE(Until([&] { return Down("SC", "K"); }));
    // Closing both sockets makes the source drop everything, release held keys and post a state
    // note.
    sway.commands->close();
    sway.listener->close();
    ASSERT_TRUE(Until([&] { return !source.notes.empty(); }));
    EXPECT_EQ(source.notes.back(), "Wayland mode: sway has gone, no shortcuts bound");
    EXPECT_FALSE(source.bindings->Keys().AnyKeyDown());
    source.bindings->Bind({C("W", "J")});
    // Waits 300 ms with nothing to wait for, so that any reconnect attempt would have time to show
    // up in the connection count.
    Until([] { return false; }, 300);
    EXPECT_EQ(sway.connections, 2);
    EXPECT_EQ(source.reports.size(), 1u);
}

TEST(SwayStart, WithoutAnAnsweringSwayTheNextSourceIsAsked) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/sway-ipc.sock";
    {
        // An empty socket path is reported synchronously, with the flag false.
        Source unset("");
        unset.bindings->Bind({C("SC", "K")});
        ASSERT_EQ(unset.unavailable.size(), 1u);
        EXPECT_EQ(unset.unavailable[0], std::make_pair(std::string("SWAYSOCK is not set"), false));
    }
    {
        // Nothing listens at the path yet (the fake is created further down), so the connection
        // fails and is reported with the flag false.
        Source nobody(path.toStdString());
        nobody.bindings->Bind({C("SC", "K")});
        ASSERT_TRUE(Until([&] { return !nobody.unavailable.empty(); }));
        EXPECT_FALSE(nobody.unavailable[0].second) << nobody.unavailable[0].first;
    }
    FakeSway sway(path);
    {
        sway.answer = false;  // takes the connection, never answers
        // A 1000 ms timeout is named in the message as "1 s".
        Source silent(path.toStdString(), 1000);
        silent.bindings->Bind({C("SC", "K")});
        ASSERT_TRUE(Until([&] { return !silent.unavailable.empty(); }));
        EXPECT_EQ(silent.unavailable[0], std::make_pair(std::string("sway did not answer within 1 s"), true));
    }
    {
        sway.answer = true;
        sway.subscribeAnswer = R"({"success":false})";
        // A refused subscription is reported once, with the flag true, and produces no bind
        // report.
        Source refusing(path.toStdString());
        refusing.bindings->Bind({C("SC", "K")});
        ASSERT_TRUE(Until([&] { return !refusing.unavailable.empty(); }));
        EXPECT_TRUE(refusing.unavailable[0].second);
        EXPECT_EQ(refusing.unavailable.size(), 1u);
        EXPECT_TRUE(refusing.reports.empty());
    }
}

}  // namespace
}  // namespace keyvane::sway

int main(int argc, char** argv) {
    // The QCoreApplication must exist before any Qt socket or event-loop call made by the tests.
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
