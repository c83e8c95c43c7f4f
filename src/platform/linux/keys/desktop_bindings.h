// The shape of every key source that has the desktop watch the keys (a Wayland compositor
// shows a program no keys while another window has the focus): it binds the list's
// combinations as the desktop's own global shortcuts, reports what the desktop bound, and
// pushes their activations into BoundKeys, which the tick reads like any keyboard.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "watcher/bindings.h"

namespace keyvane {

// What the desktop bound after a request.
struct BindReport {
    std::vector<Combination> granted;
    // What was asked for: the list's combinations, or those bound before a change that the
    // desktop refused (`restored`).
    std::vector<Combination> asked;
    bool restored = false;
    std::size_t wanted = 0;  // the combinations the list holds now
    // Why the desktop did not bind a combination, by its id, where the source knows:
    // "GNOME uses it (switch-to-workspace-1)".
    std::map<std::string, std::string> why;
};

// A request that the desktop did not carry out.
struct BindFailure {
    std::string why;                    // "it did not answer BindShortcuts within 120 s"
    std::vector<Combination> notBound;  // what the list holds and the desktop has not bound
    bool keptEarlier = false;           // combinations bound before still work
};

class DesktopBindings {
public:
    struct Events {
        // At start, before anything was bound: this desktop gives no shortcuts (`failed`
        // false: it has none to give; true: it refused them). The keys must come from
        // elsewhere; the source is not asked again.
        std::function<void(const std::string& why, bool failed)> unavailable;
        std::function<void(const BindReport& report)> bound;
        std::function<void(const BindFailure& failure)> failed;
        // What is bound now, when no report says it (the desktop went away).
        std::function<void(const std::string& note)> state;
        // A line for the output.
        std::function<void(const std::string& line)> log;
    };

    virtual ~DesktopBindings() = default;
    // The desktop's name in messages: "the desktop portal".
    virtual std::string Name() const = 0;
    // What the user can do about combinations it did not bind, for the box that names them.
    virtual std::string Advice() const = 0;
    // The list's combinations, at start and after every change. The first call starts the
    // source: the desktop's answer decides whether the keys come from here at all.
    virtual void Bind(const std::vector<Combination>& wanted) = 0;
    // The token of the activation that led to a launch, once; empty where the desktop gives
    // none.
    virtual std::string TakeActivationToken() { return {}; }
    // The keys that the activations hold: what the tick reads while this source is chosen.
    BoundKeys& Keys() { return keys_; }

protected:
    BoundKeys keys_;
};

}  // namespace keyvane
