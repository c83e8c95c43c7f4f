// The keymap of the X11 key source, over server mappings written out as tables: which keycodes
// each Windows virtual key stands for, in each group of a layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/keys/keymap.h"

// Last: its macros (Status, Success...) clash with names in the headers above.
#include <X11/Xlib.h>

namespace keyvane {
namespace {

// Server mappings as Xvfb holds them after `setxkbmap -layout ...` (xkb-data 2.35), for the
// keys that matter: keycode, then each group's shift levels ("-" is no keysym). Keys with one
// group (the modifiers, F-keys, keypad) wrap into every group.
const char* const kCommonKeys[] = {
    "50 | Shift_L",
    "62 | Shift_R",
    "37 | Control_L",
    "105 | Control_R",
    "64 | Alt_L Meta_L",
    "133 | Super_L",
    "206 | - Super_L",
    "134 | Super_R",
    "67 | F1 F1 F1 F1 XF86Switch_VT_1",
    "96 | F12 F12 F12 F12 XF86Switch_VT_12",
    "87 | KP_End KP_1",
};
const char* const kUsDe[] = {
    "10 | 1 exclam - - | 1 exclam onesuperior exclamdown",
    "19 | 0 parenright - - | 0 equal braceright degree",
    "24 | q Q - - | q Q at Greek_OMEGA",
    "25 | w W - - | w W U017F section",
    "29 | y Y - - | z Z leftarrow yen",
    "38 | a A - - | a A ae AE",
    "47 | semicolon colon - - | odiaeresis Odiaeresis dead_doubleacute dead_belowdot",
    "52 | z Z - - | y Y guillemotright U203A",
    "58 | m M - - | m M mu masculine",
    "108 | Alt_R Meta_R | ISO_Level3_Shift -",
};
const char* const kFrUs[] = {
    "10 | ampersand 1 onesuperior exclamdown | 1 exclam - -",
    "19 | agrave 0 at degree | 0 parenright - -",
    "24 | a A ae AE | q Q - -",
    "25 | z Z guillemotleft less | w W - -",
    "29 | y Y leftarrow yen | y Y - -",
    "38 | q Q at Greek_OMEGA | a A - -",
    "47 | m M mu masculine | semicolon colon - -",
    "52 | w W lstroke Lstroke | z Z - -",
    "58 | comma question dead_acute dead_doubleacute | m M - -",
    "108 | ISO_Level3_Shift",
};
const char* const kUsRu[] = {
    "10 | 1 exclam",
    "24 | q Q | Cyrillic_shorti Cyrillic_SHORTI",
    "38 | a A | Cyrillic_ef Cyrillic_EF",
    "52 | z Z | Cyrillic_ya Cyrillic_YA",
};

template <size_t N>
KeyboardMapping Mapping(const char* const (&layout)[N]) {
    KeyboardMapping m;
    std::vector<std::string> lines(std::begin(kCommonKeys), std::end(kCommonKeys));
    lines.insert(lines.end(), std::begin(layout), std::end(layout));
    for (const std::string& line : lines) {
        std::istringstream in(line);
        KeyboardMapping::Key key;
        in >> key.keycode;
        std::vector<std::vector<KeySymValue>> groups;
        for (std::string word; in >> word;) {
            if (word == "|") {
                groups.emplace_back();
            } else {
                groups.back().push_back(word == "-" ? 0 : XStringToKeysym(word.c_str()));
            }
        }
        key.groups = static_cast<int>(groups.size());
        key.width = static_cast<int>(groups[0].size());
        for (const auto& g : groups) key.syms.insert(key.syms.end(), g.begin(), g.end());
        m.keys.push_back(key);
    }
    return m;
}

TEST(KeyMapping, ModifiersAndFunctionKeysFindEveryKeycodeOfTheirKeysymInEveryGroup) {
    const KeyboardMapping mapping = Mapping(kUsDe);
    for (int group : {0, 1}) {
        KeycodeTable table;
        table.Build(mapping, group);
        const struct {
            int vk;
            std::vector<std::uint8_t> keycodes;
        } cases[] = {
            {0x10, {50, 62}},    // VK_SHIFT: either Shift
            {0xA2, {37}},        // VK_LCONTROL: the left one only
            {0xA4, {64}},        // VK_LMENU
            {0x5B, {133, 206}},  // VK_LWIN, on two keycodes
            {0x70, {67}},
            {0x7B, {96}},
            {0x61, {}},  // VK_NUMPAD1 is never asked for
            {0, {}},
        };
        for (const auto& c : cases) EXPECT_EQ(table.codes[c.vk], c.keycodes) << "vk " << c.vk << ", group " << group;
    }
}

// A letter or digit is the key that carries it in the group in use, unshifted or shifted:
// German swaps Y and Z, French moves A, Q, Z, W and M and puts its digits on Shift; the
// keypad's digits never count.
TEST(KeyMapping, LettersAndDigitsFollowTheActiveGroup) {
    const KeyboardMapping usDe = Mapping(kUsDe), frUs = Mapping(kFrUs);
    const struct {
        const KeyboardMapping* mapping;
        const char* layout;
        int group;
        std::vector<std::pair<int, int>> keys;  // vk, keycode
    } cases[] = {
        {&usDe, "us,de", 0, {{'Y', 29}, {'Z', 52}, {'A', 38}, {'M', 58}, {'1', 10}, {'0', 19}}},
        {&usDe, "us,de", 1, {{'Y', 52}, {'Z', 29}, {'A', 38}, {'M', 58}, {'1', 10}, {'0', 19}}},
        {&frUs, "fr,us", 0, {{'A', 24}, {'Q', 38}, {'Z', 25}, {'W', 52}, {'M', 47}, {'Y', 29}, {'1', 10}, {'0', 19}}},
        {&frUs, "fr,us", 1, {{'A', 38}, {'Q', 24}, {'Z', 52}, {'W', 25}, {'M', 58}, {'Y', 29}, {'1', 10}, {'0', 19}}},
    };
    for (const auto& c : cases) {
        KeycodeTable table;
        table.Build(*c.mapping, c.group);
        for (const auto& [vk, keycode] : c.keys) {
            EXPECT_EQ(table.codes[vk], std::vector<std::uint8_t>{static_cast<std::uint8_t>(keycode)})
                << c.layout << " group " << c.group << ": " << static_cast<char>(vk);
        }
    }
}

TEST(KeyMapping, EachKeyFiresOnlyItsOwnNameBeforeAndAfterAGroupSwitch) {
    const KeyboardMapping mapping = Mapping(kUsDe);
    char keymap[32] = {};
    keymap[29 >> 3] = static_cast<char>(1 << (29 & 7));  // the key left of U, held
    KeycodeTable us, de;
    us.Build(mapping, 0);
    de.Build(mapping, 1);
    EXPECT_TRUE(us.IsDown('Y', keymap));
    EXPECT_FALSE(us.IsDown('Z', keymap));
    EXPECT_TRUE(de.IsDown('Z', keymap));
    EXPECT_FALSE(de.IsDown('Y', keymap));
}

TEST(KeyMapping, ALetterThatNoKeyOfTheGroupCarriesIsItsKeyInTheFirstGroupThatHasIt) {
    KeycodeTable table;
    table.Build(Mapping(kUsRu), 1);  // Russian in use
    EXPECT_EQ(table.codes['A'], std::vector<std::uint8_t>{38});
    EXPECT_EQ(table.codes['Z'], std::vector<std::uint8_t>{52});
    EXPECT_EQ(table.codes['1'], std::vector<std::uint8_t>{10}) << "a one-group key wraps";
}

TEST(KeyMapping, GroupsAKeyLacksFollowItsOutOfRangeRule) {
    KeyboardMapping::Key key;
    key.groups = 2, key.width = 1, key.syms = {1, 2};
    const struct {
        OutOfRangeGroup rule;
        int redirect, group, effective;
    } cases[] = {
        {OutOfRangeGroup::Wrap, 0, 0, 0},     {OutOfRangeGroup::Wrap, 0, 1, 1},  {OutOfRangeGroup::Wrap, 0, 2, 0},
        {OutOfRangeGroup::Wrap, 0, 3, 1},     {OutOfRangeGroup::Clamp, 0, 3, 1}, {OutOfRangeGroup::Redirect, 1, 2, 1},
        {OutOfRangeGroup::Redirect, 3, 2, 0},  // a redirect out of range goes to the first
    };
    for (const auto& c : cases) {
        key.outOfRange = c.rule, key.redirectTo = c.redirect;
        EXPECT_EQ(EffectiveGroup(key, c.group), c.effective) << "group " << c.group;
    }
    key.groups = 0;
    EXPECT_EQ(EffectiveGroup(key, 0), -1);
}

TEST(KeyMapping, KeyIsDownWhenAnyOfItsKeycodesIs) {
    KeycodeTable table;
    table.Build(Mapping(kUsDe), 0);
    char keymap[32] = {};
    auto press = [&](int keycode) { keymap[keycode >> 3] |= static_cast<char>(1 << (keycode & 7)); };
    press(62);   // right Shift
    press(105);  // right Ctrl
    press(206);  // the second Super_L
    EXPECT_TRUE(table.IsDown(0x10, keymap));
    EXPECT_FALSE(table.IsDown(0xA2, keymap)) << "right Ctrl must not count as left Ctrl";
    EXPECT_TRUE(table.IsDown(0x5B, keymap));
    EXPECT_FALSE(table.IsDown('A', keymap));
    EXPECT_FALSE(table.IsDown(0, keymap));
    EXPECT_FALSE(table.IsDown(300, keymap));
}

}  // namespace
}  // namespace keyvane
