// What GNOME's custom shortcuts are written in: accelerators ("<Shift><Control>k", "<Alt>F5",
// "<Super>7") as mutter reads them, and commands as gnome-settings-daemon runs them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/text.h"

namespace keyvane::gnome {

// An accelerator as mutter compares them: the modifiers it needs and its key's name.
struct Accelerator {
    enum : unsigned { Shift = 1, Control = 2, Alt = 4, Super = 8, Other = 16 };
    unsigned mods = 0;
    std::string key;  // in lower case: mutter reads key names in any case
    bool operator==(const Accelerator&) const = default;
};

// The accelerator of a combination of the list, modifiers in the order GNOME's Settings
// writes them; empty when GNOME has no name for the key.
std::string AcceleratorText(const Modifiers& mods, std::string_view keyName);

// What mutter reads in an accelerator. Nothing for one that holds no key: empty, "disabled",
// modifiers alone, or a raw keycode ("0x2d"), which only the keyboard map could name.
std::optional<Accelerator> ParseAccelerator(std::string_view text);

// The command of an entry: `'<program>' --activate <id>`. gnome-settings-daemon splits it by
// the shell's rules and runs it without a shell, after doubling every '%' (which its launcher
// would expand otherwise): single quotes keep every byte of the path as it is.
std::string ActivationCommand(std::string_view program, std::string_view id);

}  // namespace keyvane::gnome
