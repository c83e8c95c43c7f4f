/*
 * Translates virtual-key codes into X keysyms, then into the keycodes that carry those keysyms in
 * a copied server mapping, and tests the keycodes against an XQueryKeymap bit vector.
 * KeycodeTable::Build runs KeySymsForVirtualKey and KeycodesFor once for each of the 256 codes, so
 * IsDown only walks a short list of keycodes per check. The table is a snapshot, so it must be
 * built again after the mapping changes.
 */
#include "platform/linux/keymap.h"

#include <X11/keysym.h>

#include <algorithm>

namespace keyvane {

std::vector<KeySymValue> KeySymsForVirtualKey(int vk) {
    if (vk >= '0' && vk <= '9') return {static_cast<KeySymValue>(XK_0 + (vk - '0'))};
    // A letter gives both its lowercase and uppercase keysym, so 'Q' yields XK_q and XK_Q and a
    // key matches at either shift level.
    if (vk >= 'A' && vk <= 'Z')
        return {static_cast<KeySymValue>(XK_a + (vk - 'A')), static_cast<KeySymValue>(XK_A + (vk - 'A'))};
    // The offset picks the keysym: 0x7A is 10 past 0x70, so it gives XK_F1 + 10.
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

std::vector<std::uint8_t> KeycodesFor(const KeyboardMapping& mapping, const std::vector<KeySymValue>& syms) {
    std::vector<std::uint8_t> out;
    if (mapping.perKeycode <= 0) return out;
    // syms holds perKeycode entries per keycode, row after row; the integer division drops a
    // trailing partial row.
    const size_t keys = mapping.syms.size() / static_cast<size_t>(mapping.perKeycode);
    for (size_t k = 0; k < keys; ++k) {
        const int keycode = mapping.minKeycode + static_cast<int>(k);
        // A keycode outside 0..255 fits neither a byte nor the 32-byte keymap.
        if (keycode < 0 || keycode > 255) continue;
        for (int level = 0; level < mapping.perKeycode; ++level) {
            const KeySymValue s =
                mapping.syms[k * static_cast<size_t>(mapping.perKeycode) + static_cast<size_t>(level)];
            if (s != 0 && std::find(syms.begin(), syms.end(), s) != syms.end()) {
                out.push_back(static_cast<std::uint8_t>(keycode));
                // One matching level is enough, so each keycode is added at most once.
                break;
            }
        }
    }
    return out;
}

void KeycodeTable::Build(const KeyboardMapping& mapping) {
    for (int vk = 0; vk < 256; ++vk) codes[vk] = KeycodesFor(mapping, KeySymsForVirtualKey(vk));
}

bool KeycodeTable::IsDown(int vk, const char keymap[32]) const {
    if (vk <= 0 || vk > 255) return false;
    for (const std::uint8_t kc : codes[vk]) {
        // Keycode kc is bit kc & 7 of byte kc >> 3: keycode 38 is bit 6 of byte 4.
        if ((static_cast<unsigned char>(keymap[kc >> 3]) >> (kc & 7)) & 1) return true;
    }
    return false;
}

}  // namespace keyvane
