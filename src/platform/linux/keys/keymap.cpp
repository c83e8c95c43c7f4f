/*
 * Maps virtual-key codes to keysyms, and keysyms to the keycodes of a copied keyboard mapping,
 * then tests those keycodes against a 32-byte key vector. Build fills the table for all 256 codes
 * each time the mapping or the group changes; IsDown only reads the table.
 */
#include "platform/linux/keys/keymap.h"

#include <X11/keysym.h>

#include <algorithm>

namespace keyvane {

std::vector<KeySymValue> KeySymsForVirtualKey(int vk) {
    // Digits and letters use their ASCII codes as the virtual-key code; 0x70 to 0x7B are twelve
    // codes mapped in order from XK_F1.
    if (vk >= '0' && vk <= '9') return {static_cast<KeySymValue>(XK_0 + (vk - '0'))};
    if (vk >= 'A' && vk <= 'Z')
        return {static_cast<KeySymValue>(XK_a + (vk - 'A')), static_cast<KeySymValue>(XK_A + (vk - 'A'))};
    if (vk >= 0x70 && vk <= 0x7B) return {static_cast<KeySymValue>(XK_F1 + (vk - 0x70))};
    switch (vk) {
        case 0x10:
            return {XK_Shift_L, XK_Shift_R};
        case 0xA0:
            return {XK_Shift_L};
        case 0xA1:
            return {XK_Shift_R};
        case 0xA2:
            return {XK_Control_L};
        case 0xA3:
            return {XK_Control_R};
        case 0xA4:
            return {XK_Alt_L};
        case 0xA5:
            return {XK_Alt_R};
        case 0x5B:
            return {XK_Super_L};
        case 0x5C:
            return {XK_Super_R};
        default:
            return {};
    }
}

// Wrap example with 2 groups: group 3 gives ((3%2)+2)%2 = 1, and group -1 gives 1. Clamp gives 0
// below the range and groups-1 above it. Redirect to a group the key lacks gives 0.
int EffectiveGroup(const KeyboardMapping::Key& key, int group) {
    if (key.groups <= 0 || key.width <= 0) return -1;
    if (group >= 0 && group < key.groups) return group;
    switch (key.outOfRange) {
        case OutOfRangeGroup::Clamp:
            return group < 0 ? 0 : key.groups - 1;
        case OutOfRangeGroup::Redirect:
            return key.redirectTo >= 0 && key.redirectTo < key.groups ? key.redirectTo : 0;
        case OutOfRangeGroup::Wrap:
        default:
            return ((group % key.groups) + key.groups) % key.groups;
    }
}

namespace {

// The keycodes that carry one of `syms` on the first two shift levels of `group`.
std::vector<std::uint8_t> KeycodesIn(const KeyboardMapping& mapping, int group, const std::vector<KeySymValue>& syms) {
    std::vector<std::uint8_t> out;
    for (const KeyboardMapping::Key& key : mapping.keys) {
        const int g = EffectiveGroup(key, group);
        // Keycodes above 255 are skipped because the key vector holds only 256 bits.
        if (g < 0 || key.keycode < 0 || key.keycode > 255) continue;
        const int levels = std::min(key.width, 2);
        for (int level = 0; level < levels; ++level) {
            // syms holds width entries per group, so group 1, level 0 of a width-4 key is index 4.
            const size_t at = static_cast<size_t>(g * key.width + level);
            if (at < key.syms.size() && key.syms[at] != 0 &&
                std::find(syms.begin(), syms.end(), key.syms[at]) != syms.end()) {
                out.push_back(static_cast<std::uint8_t>(key.keycode));
                // The break lists each keycode at most once, even when both levels match.
                break;
            }
        }
    }
    return out;
}

}  // namespace

void KeycodeTable::Build(const KeyboardMapping& mapping, int group) {
    int groups = 0;
    for (const KeyboardMapping::Key& key : mapping.keys) groups = std::max(groups, key.groups);
    for (int vk = 0; vk < 256; ++vk) {
        const std::vector<KeySymValue> syms = KeySymsForVirtualKey(vk);
        codes[vk].clear();
        if (syms.empty()) continue;
        codes[vk] = KeycodesIn(mapping, group, syms);
        // The groups are tried from 0 when the active one has no key for the code. For example, a
        // Latin letter under a Cyrillic group 1 is found in group 0.
        for (int g = 0; g < groups && codes[vk].empty(); ++g) codes[vk] = KeycodesIn(mapping, g, syms);
    }
}

bool KeycodeTable::IsDown(int vk, const char keymap[32]) const {
    // Code 0 is rejected.
    if (vk <= 0 || vk > 255) return false;
    for (const std::uint8_t kc : codes[vk]) {
        // Byte kc>>3, bit kc&7; for example, keycode 38 is bit 6 of byte 4.
        if ((static_cast<unsigned char>(keymap[kc >> 3]) >> (kc & 7)) & 1) return true;
    }
    return false;
}

}  // namespace keyvane
