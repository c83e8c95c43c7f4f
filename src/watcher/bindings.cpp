/*
 * Turns the shortcut table into distinct key combinations for a desktop that binds global
 * shortcuts, and turns that desktop's activation messages back into key states that the hotkey
 * walk reads. TableCombinations merges rows into one Combination per id. Bind maps each id to its
 * virtual keys. Activate and Deactivate keep a map of active ids, each with a seen flag and a
 * released flag. The walk calls WalkStarting first, and its first key read calls Refresh; together
 * they expire held entries and mark the rest as seen, so a press shorter than a tick is read
 * exactly once.
 */
#include "watcher/bindings.h"

#include <algorithm>
#include <array>

#include "store/error.h"
#include "store/table.h"
#include "watcher/keys.h"

namespace keyvane {

namespace {

// The held modifiers in the table's order (Shift, Alt, Ctrl, Win), each named by `names`.
std::string HeldModifiers(const Modifiers& mods, const std::array<std::string_view, 4>& names) {
    // Indexes line up with `names`, so Shift+Ctrl with {"shift-", "alt-", "ctrl-", "win-"} gives
    // "shift-ctrl-".
    const bool held[] = {mods.shift, mods.alt, mods.ctrl, mods.win};
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (held[i]) out += names[i];
    }
    return out;
}

std::vector<int> KeysOf(const Modifiers& mods, std::string_view keyName) {
    std::vector<int> vks;
    if (mods.shift) vks.push_back(vk::Shift);
    if (mods.alt) vks.push_back(vk::LMenu);
    if (mods.ctrl) vks.push_back(vk::LControl);
    if (mods.win) vks.push_back(vk::LWin);
    // The key goes last. It is never 0 for combinations from TableCombinations, which skips rows
    // whose key maps to 0.
    vks.push_back(KeyNameToVirtualKey(keyName));
    return vks;
}

}  // namespace

std::string CombinationId(const Modifiers& mods, std::string_view keyName) {
    // Ctrl + "F5" gives "ctrl-f5"; no modifiers + "7" gives "7".
    return HeldModifiers(mods, {"shift-", "alt-", "ctrl-", "win-"}) + AsciiLower(keyName);
}

// Key names are keysym names; a letter is named by its unshifted keysym, the key itself.
std::string PreferredTrigger(const Modifiers& mods, std::string_view keyName) {
    // Only one-character names are lowercased, so Ctrl + "F5" gives "CTRL+F5", and all four
    // modifiers + "A" give "SHIFT+ALT+CTRL+LOGO+a".
    return HeldModifiers(mods, {"SHIFT+", "ALT+", "CTRL+", "LOGO+"}) +
           (keyName.size() == 1 ? AsciiLower(keyName) : std::string(keyName));
}

std::vector<Combination> TableCombinations(const ShortcutTable& table, std::string_view decimalSeparator) {
    std::vector<Combination> out;
    for (int r = 1; r < table.RowCount(); ++r) {
        const std::string_view key = table.Cell(col::Key, r);
        // The key is checked before any flag is read. A lower-case "q" maps to 0 and is dropped
        // here.
        if (KeyNameToVirtualKey(key) == 0) continue;
        const auto flag = [&](int i) { return RowFlag(table, r, i, decimalSeparator); };
        Modifiers mods;
        try {
            mods = {flag(0), flag(1), flag(2), flag(3)};
        } catch (const Error&) {
            // The walk raises this same Error for the row, so the row is only left out here.
            continue;
        }
        const std::string name = table.Visible(col::Name, r);
        // Flags spelt differently ("1" and "True") read as the same Modifiers, so they give one
        // id.
        const std::string id = CombinationId(mods, key);
        auto same = std::find_if(out.begin(), out.end(), [&](const Combination& c) { return c.id == id; });
        if (same != out.end()) {
            // A row with an empty name adds nothing; "Mail" followed by "Notes" gives "Mail,
            // Notes".
            if (!name.empty()) same->description += (same->description.empty() ? "" : ", ") + name;
            continue;
        }
        out.push_back({mods, std::string(key), id, PreferredTrigger(mods, key), name});
    }
    return out;
}

void BoundKeys::Bind(const std::vector<Combination>& combinations) {
    bound_.clear();
    for (const Combination& c : combinations) bound_[c.id] = KeysOf(c.mods, c.key);
    for (auto it = active_.begin(); it != active_.end();) {
        // Active entries whose id is still bound survive a rebind; erase returns the next
        // iterator.
        it = bound_.count(it->first) != 0 ? std::next(it) : active_.erase(it);
    }
}

bool BoundKeys::Activate(std::string_view id) {
    const auto b = bound_.find(id);
    if (b == bound_.end()) return false;
    const auto a = active_.find(id);
    if (a == active_.end()) {
        // A new entry starts unseen, so WalkStarting cannot expire it before a walk reads it.
        active_.emplace(b->first, Active{b->second, now_()});
    } else {
        // The desktop repeats the activation while the keys stay down: the same press, held
        // for longer, not a new one.
        a->second.since = now_();
        // `seen` is kept, so if a walk already saw this press, a later Deactivate removes it at
        // once instead of holding it for another walk.
        a->second.released = false;
    }
    KeyWentDown();
    return true;
}

void BoundKeys::Deactivate(std::string_view id) {
    const auto a = active_.find(id);
    if (a == active_.end()) return;
    // An unseen entry is only marked released; the next Refresh marks it seen, so that walk still
    // reads it down.
    if (a->second.seen) {
        active_.erase(a);
    } else {
        a->second.released = true;
    }
}

void BoundKeys::WalkStarting() {
    const auto now = now_();
    std::erase_if(active_, [&](const auto& entry) {
        const Active& a = entry.second;
        // Unseen entries never expire. Example: activated at 0 ms and first walked at 2000 ms, it
        // launches then, and is dropped at the next walk, 700 ms of launch pauses later.
        return a.seen && now - a.since >= std::chrono::milliseconds(kActivationHoldMs);
    });
}

void BoundKeys::Refresh() {
    // Dropping comes before marking; in the other order, an unseen released entry would vanish
    // before any walk read it.
    std::erase_if(active_, [](const auto& entry) { return entry.second.seen && entry.second.released; });
    for (auto& [id, a] : active_) a.seen = true;
}

bool BoundKeys::IsDown(int vk) {
    if (vk == 0) return false;
    // A key counts as down if any active combination holds it, so Ctrl of "ctrl-a" is also down
    // for rows without Ctrl.
    for (const auto& [id, a] : active_) {
        if (std::find(a.vks.begin(), a.vks.end(), vk) != a.vks.end()) return true;
    }
    return false;
}

bool BoundKeys::AnyKeyDown() { return !active_.empty(); }

}  // namespace keyvane
