#include "platform/linux/keys/portal_session.h"

#include <algorithm>
#include <unordered_map>

namespace keyvane::portal {

namespace {

// What the list holds and the desktop has not bound.
std::vector<Combination> Without(const std::vector<Combination>& all, const std::vector<Combination>& bound) {
    std::vector<Combination> rest;
    for (const Combination& c : all) {
        if (std::find(bound.begin(), bound.end(), c) == bound.end()) rest.push_back(c);
    }
    return rest;
}

// The listed shortcuts by id: an answer may list many, and each is looked up once.
std::unordered_map<std::string_view, const GrantedShortcut*> ById(const Listed& listed) {
    std::unordered_map<std::string_view, const GrantedShortcut*> byId;
    byId.reserve(listed.shortcuts.size());
    for (const GrantedShortcut& s : listed.shortcuts) byId.emplace(s.id, &s);
    return byId;
}

}  // namespace

void Session::Bind(const std::vector<Combination>& wanted) {
    wanted_ = wanted;
    if (phase_ == Phase::Unstarted) phase_ = Phase::Unasked;
    Next();
}

// One request at a time; a change that comes while one is under way is bound after it.
void Session::Next() {
    if (phase_ == Phase::Unasked) return Ask();
    if (phase_ != Phase::Idle) return;
    // The start's session is opened even for an empty list: whether the portal gives
    // shortcuts at all decides where the keys come from.
    const bool start = !bound_;
    if (!restore_ && wanted_ == tried_ && !start) return;
    // A desktop may keep a session's keys, or refuse a second session of ours, while the old
    // one lives: the old session goes before the new one comes.
    if (!session_.empty()) return Close();
    const std::vector<Combination> goal = restore_ ? *restore_ : wanted_;
    if (!restore_) tried_ = wanted_;
    if (goal.empty() && !start) return Granted({});
    Create(goal);
}

unsigned Session::Start(Phase phase) {
    phase_ = phase;
    request_ = ++serial_;
    return request_;
}

void Session::Ask() { calls_.AskVersion(Start(Phase::Asking)); }

void Session::OnVersion(unsigned request, std::optional<unsigned> version, const std::string& why) {
    if (!Answers(request)) return;
    request_ = 0;
    if (!version) {
        if (!bound_) {
            phase_ = Phase::Off;
            if (events_.unavailable) events_.unavailable(why, false);
            return;
        }
        phase_ = Phase::Unasked;  // asked again at the next change of the list
        if (events_.failed) events_.failed({why, Without(asking_, *bound_), !bound_->empty()});
        return;
    }
    if (!bound_ && events_.log)
        events_.log("the desktop portal's GlobalShortcuts, version " + std::to_string(*version));
    phase_ = Phase::Idle;
    Next();
}

void Session::Close() {
    const unsigned request = Start(Phase::Closing);
    keys_.ReleaseAll();  // the desktop sends no release for a closed session
    calls_.CloseSession(request, session_);
}

void Session::OnClosed(unsigned request) {
    if (!Answers(request)) return;
    request_ = 0;
    session_.clear();
    phase_ = Phase::Idle;
    Next();
}

void Session::Create(const std::vector<Combination>& shortcuts) {
    asking_ = shortcuts;
    const unsigned request = Start(Phase::Creating);
    session_ = calls_.CreateSession(request, asking_);
}

void Session::BindAsked() {
    const unsigned request = Start(Phase::Binding);
    calls_.BindShortcuts(request, session_, asking_);
}

void Session::OnCreated(unsigned request, const std::string& session, const Listed& listed) {
    if (!Answers(request)) return;
    if (session.empty()) return RequestFailed("its answer to CreateSession holds no session");
    request_ = 0;
    session_ = session;
    sessions_.insert(session);
    if (!bound_) bound_.emplace();            // the start is over: the portal gives shortcuts
    if (asking_.empty()) return Granted({});  // the start's session, with nothing to bind yet
    // A portal of the early form binds with the session and says what it bound; its
    // BindShortcuts would only open the desktop's settings.
    if (!listed.present) return BindAsked();
    if (!listed.wrongType.empty()) {
        return RequestFailed("its answer to CreateSession holds shortcuts of the type " + listed.wrongType);
    }
    const auto byId = ById(listed);
    std::vector<Combination> granted;
    for (const Combination& c : asking_) {
        if (byId.count(c.id) != 0) granted.push_back(c);
    }
    Granted(granted);
}

void Session::OnBound(unsigned request, const Listed& listed) {
    if (!Answers(request)) return;
    // A portal may bind fewer than asked for: only those can fire. One that does not list
    // them has bound them all.
    if (!listed.present) return Granted(asking_);
    if (!listed.wrongType.empty()) {
        return RequestFailed("its answer to BindShortcuts holds shortcuts of the type " + listed.wrongType);
    }
    const auto byId = ById(listed);
    std::vector<Combination> granted;
    std::string told;  // each binding with the keys the desktop gave it, for the output
    for (const Combination& c : asking_) {
        const auto found = byId.find(c.id);
        if (found == byId.end()) continue;
        granted.push_back(c);
        told += "\n  " + c.id + ": " + (found->second->keys.empty() ? "(no keys given)" : found->second->keys);
    }
    if (!told.empty() && events_.log) events_.log("the desktop's keys:" + told);
    Granted(granted);
}

void Session::OnFailed(unsigned request, const std::string& why) {
    if (Answers(request)) RequestFailed(why);
}

void Session::Granted(const std::vector<Combination>& granted) {
    phase_ = Phase::Idle;
    request_ = 0;
    bound_ = granted;
    keys_.Bind(granted);
    const bool restored = restore_.has_value();
    restore_.reset();
    if (events_.bound) events_.bound({granted, restored ? asking_ : tried_, restored, wanted_.size(), {}});
    Next();
}

void Session::RequestFailed(const std::string& why) {
    const Phase was = phase_;
    phase_ = Phase::Idle;
    request_ = 0;
    // A portal that cannot open the first session of the run does not give the keys at all.
    if (was == Phase::Creating && !bound_) {
        phase_ = Phase::Off;
        keys_.Bind({});
        if (events_.unavailable) events_.unavailable(why, true);
        return;
    }
    std::vector<Combination>& bound = bound_ ? *bound_ : bound_.emplace();
    if (restore_) {  // the change was told already; what was bound before is gone too
        restore_.reset();
        if (events_.log) events_.log("the desktop portal did not bind again what was bound before: " + why);
        bound.clear();
        keys_.Bind(bound);
        if (events_.state) events_.state("Wayland mode: no shortcut bound by the desktop");
        return Next();
    }
    if (events_.failed) events_.failed({why, Without(asking_, bound), !bound.empty()});
    // The old session went before the change was asked for: bind again what it held.
    if (!bound.empty()) restore_ = bound;
    Next();
}

void Session::Forget() {
    request_ = 0;  // answers of the portal that went away are stale
    keys_.ReleaseAll();
    session_.clear();
    phase_ = Phase::Unasked;
    tried_.clear();
    if (bound_) bound_->clear();
    keys_.Bind({});
    restore_.reset();
}

void Session::OnPortalGone() {
    if (phase_ == Phase::Unstarted || phase_ == Phase::Off) return;
    Forget();
    phase_ = Phase::Lost;
    if (events_.log) events_.log("the desktop portal went away");
    if (events_.state) events_.state("Wayland mode: the desktop portal went away; waiting for it");
}

void Session::OnPortalReplaced() {
    if (phase_ == Phase::Unstarted || phase_ == Phase::Off) return;
    Forget();
    if (events_.log) events_.log("the desktop portal restarted; binding again");
    Next();
}

void Session::OnPortalBack() {
    if (phase_ != Phase::Lost) return;
    phase_ = Phase::Unasked;
    if (events_.log) events_.log("the desktop portal is back; binding again");
    Next();
}

bool Session::OnActivated(const std::string& session, std::string_view id) {
    if (session != session_ || sessions_.count(session) == 0 || phase_ == Phase::Closing) return false;
    return keys_.Activate(id);
}

void Session::OnDeactivated(const std::string& session, std::string_view id) {
    if (sessions_.count(session) != 0) keys_.Deactivate(id);
}

}  // namespace keyvane::portal
