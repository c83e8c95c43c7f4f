#include "platform/linux/keys/gnome_syntax.h"

#include <array>
#include <cctype>
#include <utility>

#include "watcher/keys.h"

namespace keyvane::gnome {

namespace {

bool EqualsFolded(std::string_view a, std::string_view b) { return AsciiLower(a) == AsciiLower(b); }

// The modifier names mutter knows, in any case. Meta and Hyper count as the modifiers the
// default keyboard map puts them on: Meta on Alt's, Hyper on Super's. Mod2 (Num Lock), Mod3 and
// Mod5 (AltGr) are none of the list's; names mutter does not know it skips.
constexpr std::array<std::pair<std::string_view, unsigned>, 15> kModifiers = {{
    {"<Primary>", Accelerator::Control},
    {"<Control>", Accelerator::Control},
    {"<Ctrl>", Accelerator::Control},
    {"<Ctl>", Accelerator::Control},
    {"<Shift>", Accelerator::Shift},
    {"<Shft>", Accelerator::Shift},
    {"<Alt>", Accelerator::Alt},
    {"<Mod1>", Accelerator::Alt},
    {"<Meta>", Accelerator::Alt},
    {"<Super>", Accelerator::Super},
    {"<Hyper>", Accelerator::Super},
    {"<Mod4>", Accelerator::Super},
    {"<Mod2>", Accelerator::Other},
    {"<Mod3>", Accelerator::Other},
    {"<Mod5>", Accelerator::Other},
}};

unsigned ModifierOf(std::string_view token) {
    for (const auto& [name, mask] : kModifiers) {
        if (EqualsFolded(token, name)) return mask;
    }
    return 0;
}

// GNOME's name of a key of the list: a letter or digit by its unshifted keysym, the key
// itself; F1 to F12 as they are.
std::string KeyName(std::string_view name) {
    const int vk = KeyNameToVirtualKey(name);
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return AsciiLower(name);
    if (vk >= vk::F1 && vk <= vk::F12) return std::string(name);
    return {};
}

}  // namespace

std::string AcceleratorText(const Modifiers& mods, std::string_view keyName) {
    const std::string key = KeyName(keyName);
    if (key.empty()) return {};
    std::string text;
    if (mods.shift) text += "<Shift>";
    if (mods.ctrl) text += "<Control>";
    if (mods.alt) text += "<Alt>";
    if (mods.win) text += "<Super>";
    return text + key;
}

std::optional<Accelerator> ParseAccelerator(std::string_view text) {
    Accelerator a;
    while (!text.empty() && text[0] == '<') {
        const size_t close = text.find('>');
        if (close == std::string_view::npos) return std::nullopt;  // mutter reads to the end: no key
        a.mods |= ModifierOf(text.substr(0, close + 1));
        text.remove_prefix(close + 1);
    }
    if (text.empty() || EqualsFolded(text, "disabled")) return std::nullopt;
    if (text.size() >= 4 && text[0] == '0' && text[1] == 'x' && std::isxdigit(static_cast<unsigned char>(text[2])) &&
        std::isxdigit(static_cast<unsigned char>(text[3]))) {
        return std::nullopt;
    }
    a.key = AsciiLower(text);
    return a;
}

std::string ActivationCommand(std::string_view program, std::string_view id) {
    std::string quoted = "'";
    for (const char c : program) {
        if (c == '\'') {
            quoted += "'\\''";  // out of the quotes, an escaped quote, back in
        } else {
            quoted += c;
        }
    }
    return quoted + "' --activate " + std::string(id);
}

}  // namespace keyvane::gnome
