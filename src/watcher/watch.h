#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/services.h"
#include "store/text.h"

namespace keyvane {

class ShortcutTable;

// Key states for one walk: each key is asked of the system at most once until Invalidate(),
// which the walk calls after every launch so that later rows see the keys of that moment.
class KeyReader {
public:
    explicit KeyReader(KeyboardState& keys) : keys_(keys) { state_.fill(kUnknown); }
    bool IsDown(int vk);
    void Invalidate();

private:
    static constexpr std::int8_t kUnknown = -1;
    KeyboardState& keys_;
    std::array<std::int8_t, 256> state_{};
    bool fresh_ = false;
};

// The four modifiers, read once per tick: either Shift, left Alt, left Ctrl, left Windows key.
Modifiers TakeSnapshot(KeyReader& keys);

// True when the row's flags equal the snapshot and its key is down now. Raises Error when a
// flag that it reads is not a boolean.
bool RowMatches(const ShortcutTable& table, int row, const Modifiers& snapshot, KeyReader& keys,
                std::string_view decimalSeparator);

// Show command of a startup text: Maximized and Minimized their own, anything else ShowNormal.
int ShowCommandFor(std::string_view startup);

constexpr int kLaunchPauseMs = 350;

// One hotkey walk: snapshot, then every data row that matches is launched between two
// pauses. A row whose flag cannot be read ends the walk by raising its Error.
void HotkeyWatch(const ShortcutTable& table, KeyboardState& keys, Pauser& pauser, Shell& shell,
                 std::string_view decimalSeparator);

}  // namespace keyvane
