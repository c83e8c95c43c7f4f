// Windows virtual-key codes to X keysyms and keycodes. Pure functions over a copy of the
// server's keyboard mapping, so that they can be tested without a display.
#pragma once

#include <cstdint>
#include <vector>

namespace keyvane {

using KeySymValue = unsigned long;  // an X KeySym

// The keysyms that stand for a virtual-key code: VK_SHIFT is either Shift, the left-hand
// codes only the left keys, digits the main block (never the keypad), letters in either
// case. Codes the watcher never asks give none.
std::vector<KeySymValue> KeySymsForVirtualKey(int vk);

// What a key does with a group that it lacks, by XKB's rules.
enum class OutOfRangeGroup { Wrap, Clamp, Redirect };

// A copy of the server's XKB mapping: the keysyms of each key, group by group.
struct KeyboardMapping {
    struct Key {
        int keycode = 0;
        int groups = 0;  // groups on this key
        int width = 0;   // shift levels per group
        OutOfRangeGroup outOfRange = OutOfRangeGroup::Wrap;
        int redirectTo = 0;             // the group for Redirect
        std::vector<KeySymValue> syms;  // groups * width, group by group
    };
    std::vector<Key> keys;
};

// The group of `key` that types while `group` is the keyboard's group; -1 when the key has
// no keysyms.
int EffectiveGroup(const KeyboardMapping::Key& key, int group);

// The keycodes of every virtual-key code 0..255 in one group: a letter or digit means the
// key that carries it, unshifted or shifted, in that group, as the layout in use shows it.
// A name that no key carries in that group (a Latin letter under a Cyrillic layout) means
// its key in the first group that has it.
struct KeycodeTable {
    std::vector<std::uint8_t> codes[256];
    void Build(const KeyboardMapping& mapping, int group);
    // True when any keycode of `vk` has its bit set in the 32-byte XQueryKeymap vector.
    bool IsDown(int vk, const char keymap[32]) const;
};

}  // namespace keyvane
