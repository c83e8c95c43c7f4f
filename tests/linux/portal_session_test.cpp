// The desktop portal's session without a bus: what it asks, what it binds, and what it tells,
// for each way a portal answers.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/keys/portal_session.h"

namespace keyvane::portal {
namespace {

// Ctrl and the letter; its id is "ctrl-<letter>".
Combination C(char letter) {
    Modifiers ctrl;
    ctrl.ctrl = true;
    const std::string key(1, letter);
    // CombinationId and PreferredTrigger get the same modifiers and key as the combination, so the
    // id built here is the one the session later matches on activation; the description is "Row "
    // plus the letter.
    return {ctrl, key, CombinationId(ctrl, key), PreferredTrigger(ctrl, key), std::string("Row ") + letter};
}

// One combination per letter, in order; an empty string gives an empty list, which the cases use
// for a list with nothing to bind.
std::vector<Combination> Cs(const std::string& letters) {
    std::vector<Combination> out;
    for (const char c : letters) out.push_back(C(c));
    return out;
}

// Joins ids with commas and puts none before the first; an empty vector gives an empty string, so
// an empty report reads "bound  of " with two spaces.
std::string Ids(const std::vector<Combination>& combinations) {
    std::string out;
    for (const Combination& c : combinations) out += (out.empty() ? "" : ",") + c.id;
    return out;
}

// A step of a story: the answer to the oldest call not answered yet, or a change of the list.
struct Step {
    // Every kind but Change answers the front of FakeCalls::pending; Change instead hands a new
    // list to Session::Bind and consumes nothing.
    enum Kind { Version, NoVersion, Created, Bound, Failed, Closed, Change } kind;
    std::optional<std::string> listed;  // letters of the shortcuts an answer lists; none: no list
    std::string text;                   // why, a session, a wrong type, or the list's letters
};
Step Version() { return {Step::Version, {}, ""}; }
Step NoPortal() { return {Step::NoVersion, {}, "no desktop portal runs on the session bus"}; }
// "/s" is the path the fake CreateSession returns, so the answer names the session that was asked
// for.
Step Created(std::optional<std::string> listed = {}) { return {Step::Created, listed, "/s"}; }
// An empty session text stands for an answer that names no session, which the session treats as a
// failure to open one.
Step CreatedWithoutSession() { return {Step::Created, {}, ""}; }
Step Bound(std::optional<std::string> listed = {}) { return {Step::Bound, listed, ""}; }
// An empty list is present, and "as" reaches Listed.wrongType through ListOf, so the answer
// carries shortcuts of a type the session does not accept.
Step BoundWrongType() { return {Step::Bound, "", "as"}; }
Step Failed(std::string why) { return {Step::Failed, {}, std::move(why)}; }
Step Closed() { return {Step::Closed, {}, ""}; }
Step Change(std::string letters) { return {Step::Change, {}, std::move(letters)}; }

// Records the calls; the story answers them in order.
class FakeCalls : public Calls {
public:
    // The request number is kept so that Play answers each call with the number it was made with.
    struct Call {
        std::string method;
        unsigned request;
        std::vector<Combination> shortcuts;
    };
    void AskVersion(unsigned request) override { Made({"ask", request, {}}); }
    // Returns the same path the Created steps answer with and BindShortcuts expects.
    std::string CreateSession(unsigned request, const std::vector<Combination>& shortcuts) override {
        Made({"create", request, shortcuts});
        return "/s";
    }
    void BindShortcuts(unsigned request, const std::string& session,
                       const std::vector<Combination>& shortcuts) override {
        // BindShortcuts must name the session that CreateSession returned.
        EXPECT_EQ(session, "/s");
        Made({"bind", request, shortcuts});
    }
    void CloseSession(unsigned request, const std::string&) override { Made({"close", request, {}}); }

    // Calls not yet answered, oldest first; a case's steps must answer them in the order they were
    // made.
    std::deque<Call> pending;
    // Method names joined by single spaces, compared with Case::calls.
    std::string made;  // the methods, in order

private:
    // Each call is both logged for the order check and queued for an answer.
    void Made(Call call) {
        made += (made.empty() ? "" : " ") + call.method;
        pending.push_back(std::move(call));
    }
};

// A session over the fake calls, with what it tells written down in order.
struct Story {
    // The session gets calls, keys and events at construction, so these members are declared, and
    // thus initialized, before it.
    FakeCalls calls;
    BoundKeys keys;
    std::vector<std::string> told;
    // Built before the session because the session receives it; the callbacks capture this, so
    // they write into this Story's told.
    DesktopBindings::Events events = Told();
    Session session{calls, keys, events};

    DesktopBindings::Events Told() {
        DesktopBindings::Events e;
        // "(failed)" separates a portal that refused from one that is not there at all.
        e.unavailable = [this](const std::string& why, bool failed) {
            told.push_back("unavailable: " + why + (failed ? " (failed)" : ""));
        };
        e.bound = [this](const BindReport& r) {
            told.push_back("bound " + Ids(r.granted) + " of " + Ids(r.asked) + (r.restored ? " (restored)" : ""));
        };
        e.failed = [this](const BindFailure& f) {
            // "; kept" is appended when the failure reports that the earlier bindings were kept.
            told.push_back("failed: " + f.why + "; not bound: " + Ids(f.notBound) + (f.keptEarlier ? "; kept" : ""));
        };
        e.state = [this](const std::string& note) { told.push_back("state: " + note); };
        return e;
    }

    // Without letters the Listed stays default, with present left unset, which the cases treat as
    // an answer that lists nothing and so binds everything asked; "b" gives one entry, ctrl-b
    // shown as "Ctrl+b".
    Listed ListOf(const std::optional<std::string>& letters, const std::string& wrongType) {
        Listed listed;
        if (!letters) return listed;
        listed.present = true;
        listed.wrongType = wrongType;
        for (const Combination& c : Cs(*letters)) listed.shortcuts.push_back({c.id, "Ctrl+" + c.key});
        return listed;
    }

    void Play(const Step& step) {
        // A change is not an answer, so it goes straight to Bind and leaves pending untouched.
        if (step.kind == Step::Change) return session.Bind(Cs(step.text));
        // ASSERT returns from Play, so a step with no call waiting stops that story's steps.
        ASSERT_FALSE(calls.pending.empty()) << "an answer, but no call waits for one";
        // Copied before the pop, since the front reference would dangle after it.
        const FakeCalls::Call call = calls.pending.front();
        calls.pending.pop_front();
        const unsigned r = call.request;
        switch (step.kind) {
            case Step::Version:
            case Step::NoVersion:
                ASSERT_EQ(call.method, "ask");
                // A version answer carries version 1; the no-version answer carries no version and
                // the reason, which the session passes on as unavailable.
                if (step.kind == Step::Version) return session.OnVersion(r, 1u, "");
                return session.OnVersion(r, std::nullopt, step.text);
            case Step::Created:
                ASSERT_EQ(call.method, "create");
                // Created answers pass no wrong type; an empty text is an answer without a
                // session.
                return session.OnCreated(r, step.text, ListOf(step.listed, ""));
            case Step::Bound:
                ASSERT_EQ(call.method, "bind");
                return session.OnBound(r, ListOf(step.listed, step.text));
            case Step::Failed:
                // A failure may answer either a CreateSession or a BindShortcuts call, and the
                // cases use both.
                ASSERT_TRUE(call.method == "create" || call.method == "bind") << call.method;
                return session.OnFailed(r, step.text);
            case Step::Closed:
                ASSERT_EQ(call.method, "close");
                return session.OnClosed(r);
            // Handled before the switch.
            case Step::Change:
                break;
        }
    }

    // Whether an activation of the combination reaches the keys now.
    bool Fires(char letter) {
        // The result is only what OnActivated returns; the release follows so that the next letter
        // is not tried while this one is held.
        const bool fired = session.OnActivated("/s", C(letter).id);
        session.OnDeactivated("/s", C(letter).id);
        keys.Refresh();
        keys.Refresh();
        return fired;
    }
};

struct Case {
    const char* name;
    std::string list;  // letters of the list's combinations at start
    std::vector<Step> steps;
    // Compared with FakeCalls::made, e.g. "ask create bind".
    std::string calls;  // what the session asked of the portal
    std::vector<std::string> told;
    // Idle after any story that ends settled, Off when there is no portal or it would not open the
    // first session.
    Session::Phase phase;
    // Tried in the order a, b, c, so "b" means a and c were not delivered.
    std::string fires;  // the letters whose activations reach the keys at the end
};

const Case kCases[] = {
    {"the published interface binds with BindShortcuts and lists what it bound",
     "ab",
     {Version(), Created(), Bound("ab")},
     "ask create bind",
     {"bound ctrl-a,ctrl-b of ctrl-a,ctrl-b"},
     Session::Phase::Idle,
     "ab"},
    {"an answer without a list has bound everything",
     "ab",
     {Version(), Created(), Bound()},
     "ask create bind",
     {"bound ctrl-a,ctrl-b of ctrl-a,ctrl-b"},
     Session::Phase::Idle,
     "ab"},
    {"the early form binds with the session: no BindShortcuts after it",
     "ab",
     {Version(), Created("ab")},
     "ask create",
     {"bound ctrl-a,ctrl-b of ctrl-a,ctrl-b"},
     Session::Phase::Idle,
     "ab"},
    {"a desktop that binds fewer: only those fire",
     "ab",
     {Version(), Created(), Bound("b")},
     "ask create bind",
     {"bound ctrl-b of ctrl-a,ctrl-b"},
     Session::Phase::Idle,
     "b"},
    {"the start's session is opened for an empty list too, and nothing bound",
     "",
     {Version(), Created()},
     "ask create",
     {"bound  of "},
     Session::Phase::Idle,
     ""},
    {"no portal: no shortcuts from here",
     "ab",
     {NoPortal()},
     "ask",
     {"unavailable: no desktop portal runs on the session bus"},
     Session::Phase::Off,
     ""},
    {"a portal that will not open the start's session gives no shortcuts",
     "ab",
     {Version(), Failed("it would not open a shortcut session: the request was cancelled (response 1)")},
     "ask create",
     {"unavailable: it would not open a shortcut session: the request was cancelled (response 1) (failed)"},
     Session::Phase::Off,
     ""},
    {"an answer that names no session is a failure to open one",
     "a",
     {Version(), CreatedWithoutSession()},
     "ask create",
     {"unavailable: its answer to CreateSession holds no session (failed)"},
     Session::Phase::Off,
     ""},
    {"an answer of the wrong type binds nothing and is told; the next change asks again",
     "ab",
     {Version(), Created(), BoundWrongType(), Change("abc"), Closed(), Created(), Bound("abc")},
     "ask create bind close create bind",
     {"failed: its answer to BindShortcuts holds shortcuts of the type as; not bound: ctrl-a,ctrl-b",
      "bound ctrl-a,ctrl-b,ctrl-c of ctrl-a,ctrl-b,ctrl-c"},
     Session::Phase::Idle,
     "abc"},
    {"a change: the old session closes before the new one opens",
     "a",
     {Version(), Created(), Bound(), Change("b"), Closed(), Created(), Bound()},
     "ask create bind close create bind",
     {"bound ctrl-a of ctrl-a", "bound ctrl-b of ctrl-b"},
     Session::Phase::Idle,
     "b"},
    {"a refused change is told, and what was bound before is bound again",
     "a",
     {Version(), Created(), Bound(), Change("ab"), Closed(), Created(), Failed("it would not bind the shortcuts"),
      Closed(), Created(), Bound()},
     "ask create bind close create bind close create bind",
     {"bound ctrl-a of ctrl-a", "failed: it would not bind the shortcuts; not bound: ctrl-b; kept",
      "bound ctrl-a of ctrl-a (restored)"},
     Session::Phase::Idle,
     "a"},
    {"when binding again fails too, nothing is bound and the tooltip says so",
     "a",
     {Version(), Created(), Bound(), Change("b"), Closed(), Created(), Failed("refused"), Closed(), Created(),
      Failed("refused again")},
     "ask create bind close create bind close create bind",
     {"bound ctrl-a of ctrl-a", "failed: refused; not bound: ctrl-b; kept",
      "state: Wayland mode: no shortcut bound by the desktop"},
     Session::Phase::Idle,
     ""},
    {"a change while a request is under way waits for it, and the last list is bound",
     "a",
     {Version(), Created(), Change("b"), Change("c"), Bound(), Closed(), Created(), Bound()},
     "ask create bind close create bind",
     {"bound ctrl-a of ctrl-a", "bound ctrl-c of ctrl-c"},
     Session::Phase::Idle,
     "c"},
    {"an emptied list closes the session and binds nothing",
     "a",
     {Version(), Created(), Bound(), Change(""), Closed()},
     "ask create bind close",
     {"bound ctrl-a of ctrl-a", "bound  of "},
     Session::Phase::Idle,
     ""},
};

TEST(PortalSession, EachWayAPortalAnswersIsBoundAndToldAsItShouldBe) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Story story;
        // Every story starts from this Bind, so the first call made is always the version ask.
        story.session.Bind(Cs(c.list));
        for (const Step& step : c.steps) story.Play(step);
        EXPECT_EQ(story.calls.made, c.calls);
        EXPECT_EQ(story.told, c.told);
        EXPECT_EQ(story.session.CurrentPhase(), c.phase);
        std::string fires;
        // For "a desktop that binds fewer", Bound("b") lets only b through, and fires is "b".
        for (const char letter : std::string("abc")) {
            if (story.Fires(letter)) fires += letter;
        }
        EXPECT_EQ(fires, c.fires);
    }
}

// After the portal restarted, what its predecessor answers late is dropped, and everything is
// bound anew.
TEST(PortalSession, AReplacedPortalsLateAnswersAreDroppedAndTheListIsBoundAgain) {
    Story story;
    story.session.Bind(Cs("a"));
    story.Play(Version());
    story.Play(Created());
    // After Created, the front of pending is the bind call still under way; its request number is
    // kept to be answered late.
    const unsigned stale = story.calls.pending.front().request;  // the BindShortcuts under way
    story.session.OnPortalReplaced();
    // Answered with the old request number after the replacement; the expectation is that it is
    // dropped and nothing is told.
    story.session.OnBound(stale, {});
    EXPECT_TRUE(story.told.empty());
    // The stale bind still sits ahead of the new version ask in pending, so it is removed by hand
    // before the steps answer the new calls.
    story.calls.pending.pop_front();
    story.Play(Version());
    story.Play(Created());
    story.Play(Bound());
    EXPECT_EQ(story.calls.made, "ask create bind ask create bind");
    EXPECT_EQ(story.told, std::vector<std::string>{"bound ctrl-a of ctrl-a"});
    EXPECT_TRUE(story.Fires('a'));
}

// A portal that goes away takes its bindings; nothing is asked until it is back.
TEST(PortalSession, APortalThatWentAwayIsWaitedForAndBoundAgainWhenBack) {
    Story story;
    story.session.Bind(Cs("a"));
    for (const Step& s : {Version(), Created(), Bound()}) story.Play(s);
    // The bindings go with the portal, so a no longer fires.
    story.session.OnPortalGone();
    EXPECT_FALSE(story.Fires('a'));
    // While the portal is lost, a new list is kept without asking anything; the phase stays Lost
    // and no call is queued.
    story.session.Bind(Cs("b"));
    EXPECT_EQ(story.session.CurrentPhase(), Session::Phase::Lost);
    EXPECT_TRUE(story.calls.pending.empty());
    // Coming back starts again from the version ask, and the list given while lost (b) is the one
    // bound.
    story.session.OnPortalBack();
    for (const Step& s : {Version(), Created(), Bound()}) story.Play(s);
    EXPECT_EQ(story.told.back(), "bound ctrl-b of ctrl-b");
    EXPECT_TRUE(story.Fires('b'));
}

// Activations count only from the open session and not while it closes; a release counts
// from any session of the run, since the press may have come before a change.
TEST(PortalSession, ActivationsComeFromTheOpenSessionAndReleasesFromAnyOfOurs) {
    Story story;
    story.session.Bind(Cs("a"));
    for (const Step& s : {Version(), Created(), Bound()}) story.Play(s);
    // An activation from a session path that is not the open one is refused.
    EXPECT_FALSE(story.session.OnActivated("/other", C('a').id));
    // A combination that was never bound is refused even from the open session.
    EXPECT_FALSE(story.session.OnActivated("/s", C('z').id));
    ASSERT_TRUE(story.session.OnActivated("/s", C('a').id));
    story.keys.Refresh();          // a walk has seen it down
    story.session.Bind(Cs("ab"));  // the session closes for the change
    // The change closes the session first, and while it closes its activations are refused.
    EXPECT_FALSE(story.session.OnActivated("/s", C('a').id));
    story.Play(Closed());
    story.Play(Created());
    story.Play(Bound());
    ASSERT_TRUE(story.session.OnActivated("/s", C('b').id));
    story.keys.Refresh();
    // The deactivation comes from a session path this run never opened, so the press of b stays
    // down.
    story.session.OnDeactivated("/gone", C('b').id);  // none of ours: still held
    EXPECT_TRUE(story.keys.AnyKeyDown());
    // A release from the session's path lets the keys go up.
    story.session.OnDeactivated("/s", C('b').id);
    EXPECT_FALSE(story.keys.AnyKeyDown());
}

}  // namespace
}  // namespace keyvane::portal
