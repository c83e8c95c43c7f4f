#pragma once

#include <string>
#include <string_view>

namespace keyvane {

// Grid markup stored after header captions and after the texts of columns 1, 2 and 5.
inline constexpr std::string_view kCenterSuffix = "<P align=\"center\"></P>";
// Whether a cell's text carries that markup: the grid shows it centred.
inline bool Centred(std::string_view text) { return text.find(kCenterSuffix) != std::string_view::npos; }

// The cell text with the grid's markup taken out.
std::string VisibleText(std::string_view text);

struct Modifiers {
    bool shift = false, alt = false, ctrl = false, win = false;
    bool operator==(const Modifiers&) const = default;
};

// "Shift-Alt-Ctrl-Win-<key>" for the chosen modifiers, followed by the centring suffix.
std::string ShortcutText(const Modifiers& mods, std::string_view keyName);

// A..Z to a..z; every other byte as it is.
std::string AsciiLower(std::string_view text);

// Removes characters with codes up to 32 from both ends (bytes up to 32 are ASCII in UTF-8).
std::string_view TrimControls(std::string_view text);

}  // namespace keyvane
