// Key combinations handed to a desktop that binds global shortcuts for us (on Wayland), and
// the key states that its activations stand for. The watch cycle reads those
// states like any keyboard's, so matching and launching stay the same on every source.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.h"
#include "store/text.h"

namespace keyvane {

class ShortcutTable;

// One distinct combination of the table.
struct Combination {
    Modifiers mods;
    std::string key;          // key name, as in the table
    std::string id;           // stable: "shift-ctrl-f5", "alt-a", "7"
    std::string trigger;      // preferred trigger of the shortcuts format: "SHIFT+CTRL+F5", "ALT+a"
    std::string description;  // the names of its rows, ", "-joined
    bool operator==(const Combination&) const = default;
};

std::string CombinationId(const Modifiers& mods, std::string_view keyName);
std::string PreferredTrigger(const Modifiers& mods, std::string_view keyName);

// Every combination that a row can match, once each, in the order of their first rows.
// Rows without a key of the key list, or with a flag that does not read as a boolean, are
// left out: they can never launch (the tick still reports a flag that does not read).
std::vector<Combination> TableCombinations(const ShortcutTable& table, std::string_view decimalSeparator);

// How long a combination counts as held after the desktop last said it went down, once a walk
// has seen it: a desktop may never say that it went up (a tool that triggers a shortcut, a
// release that the compositor kept), and a held combination launches again on every tick.
// It is let go of only as a walk begins, so one activation launches every row of its
// combination. Desktops that repeat the activation while the keys stay down keep it held.
constexpr int kActivationHoldMs = 500;

// Key states made of the combinations that are active now: each one holds its modifiers
// (Shift, left Alt, left Ctrl, left Win) and its key down. A combination that goes up before
// any walk has seen it down stays down until the next walk's first read, so a short press
// launches once instead of being lost between two ticks.
class BoundKeys : public KeyboardState {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit BoundKeys(Clock now = std::chrono::steady_clock::now) : now_(std::move(now)) {}

    // Forgets active combinations whose id is not among the new ones.
    void Bind(const std::vector<Combination>& combinations);
    // False for an id that is not bound. Again while active (the desktop repeats it while the
    // keys stay down): the same press, held for longer. Wakes the tick.
    bool Activate(std::string_view id);
    void Deactivate(std::string_view id);
    // Every combination goes up: the desktop forgot them (its session closed, it restarted).
    void ReleaseAll() { active_.clear(); }

    void WalkStarting() override;
    void Refresh() override;
    bool IsDown(int vk) override;
    bool AnyKeyDown() override;

private:
    struct Active {
        std::vector<int> vks;
        std::chrono::steady_clock::time_point since;  // the last activation
        bool seen = false;                            // a walk has read the keys since it went down
        bool released = false;                        // went up before that
    };

    Clock now_;
    std::map<std::string, std::vector<int>, std::less<>> bound_;
    std::map<std::string, Active, std::less<>> active_;
};

}  // namespace keyvane
