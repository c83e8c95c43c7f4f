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

// A copy of the server's mapping: `perKeycode` keysyms for each keycode from `minKeycode`.
struct KeyboardMapping {
    int minKeycode = 8;
    int perKeycode = 0;
    std::vector<KeySymValue> syms;
};

// Every keycode that carries one of `syms` at any level (a keysym can sit on several keys:
// Super_L often does).
std::vector<std::uint8_t> KeycodesFor(const KeyboardMapping& mapping, const std::vector<KeySymValue>& syms);

// The keycodes of every virtual-key code 0..255, looked up once per mapping.
struct KeycodeTable {
    std::vector<std::uint8_t> codes[256];
    void Build(const KeyboardMapping& mapping);
    // True when any keycode of `vk` has its bit set in the 32-byte XQueryKeymap vector.
    bool IsDown(int vk, const char keymap[32]) const;
};

}  // namespace keyvane
