/*
 * Runs one hotkey walk over the table. A KeyReader caches each key's state for the walk and
 * refreshes the KeyboardState only on the first uncached read. HotkeyWatch takes one snapshot of
 * the modifiers, then launches every matching data row through the shell between two pauses. After
 * each launch it invalidates the cache, so later rows read keys as they are after that launch.
 */
#include "watcher/watch.h"

#include "store/table.h"
#include "watcher/keys.h"

namespace keyvane {

bool KeyReader::IsDown(int vk) {
    // This also keeps the index inside state_; code 0 (an unknown key name) is never down.
    if (vk <= 0 || vk > 255) return false;
    std::int8_t& s = state_[static_cast<size_t>(vk)];
    if (s == kUnknown) {
        // Refresh runs at most once per Invalidate, and only when a key is actually read.
        if (!fresh_) {
            keys_.Refresh();
            fresh_ = true;
        }
        s = keys_.IsDown(vk) ? 1 : 0;
    }
    return s == 1;
}

void KeyReader::Invalidate() {
    state_.fill(kUnknown);
    fresh_ = false;
}

Modifiers TakeSnapshot(KeyReader& keys) {
    Modifiers m;
    m.shift = keys.IsDown(vk::Shift);
    m.alt = keys.IsDown(vk::LMenu);
    m.ctrl = keys.IsDown(vk::LControl);
    m.win = keys.IsDown(vk::LWin);
    return m;
}

bool RowMatches(const ShortcutTable& table, int row, const Modifiers& snapshot, KeyReader& keys,
                std::string_view decimalSeparator) {
    const std::string_view key = table.Cell(col::Key, row);
    // A row with an empty key returns before its flags are parsed; any other row raises a flag's
    // Error even when its key is up.
    if (key.empty()) return false;
    const bool down = keys.IsDown(KeyNameToVirtualKey(key));
    const bool wanted[] = {snapshot.shift, snapshot.alt, snapshot.ctrl, snapshot.win};
    for (int i = 0; i < kFlagCount; ++i) {
        if (RowFlag(table, row, i, decimalSeparator) != wanted[i]) return false;
    }
    return down;
}

int ShowCommandFor(std::string_view startup) {
    if (startup == "Maximized") return sw::ShowMaximized;
    if (startup == "Minimized") return sw::Minimize;
    return sw::ShowNormal;  // "Normal", and any text that is none of the three
}

void HotkeyWatch(const ShortcutTable& table, KeyboardState& keys, Pauser& pauser, Shell& shell,
                 std::string_view decimalSeparator) {
    keys.WalkStarting();
    KeyReader reader(keys);
    // The snapshot is not retaken after launches, so every row is compared with the modifiers held
    // at the start of the walk.
    const Modifiers snapshot = TakeSnapshot(reader);
    for (int r = 1; r < table.RowCount(); ++r) {
        if (!RowMatches(table, r, snapshot, reader, decimalSeparator)) continue;
        const int show = ShowCommandFor(table.Visible(col::Startup, r));
        pauser.Sleep(kLaunchPauseMs);
        // Copies: the table may change while the shell works.
        const std::string params(table.Cell(col::Params, r));
        const std::string file(table.Cell(col::FileName, r));
        shell.Open(file, params, show);
        pauser.Sleep(kLaunchPauseMs);
        reader.Invalidate();
    }
}

}  // namespace keyvane
