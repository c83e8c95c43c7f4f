/*
 * Turns grid cell texts into what a user sees, by dropping the grid's markup and turning break
 * tags into line breaks, builds a shortcut's text from its modifiers and key, and trims or
 * lowercases ASCII bytes.
 */
#include "store/text.h"

#include <cctype>

namespace keyvane {

namespace {

// Replaces "<BR>" and "<HR>" in any letter case by CR LF.
std::string ReplaceBreakTags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only four-byte tags match: "<br/>" is not taken here and is later dropped as an ordinary
        // tag.
        if (text[i] == '<' && i + 3 < text.size() && text[i + 3] == '>') {
            char a = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
            char b = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 2])));
            if ((a == 'B' || a == 'H') && b == 'R') {
                out += "\r\n";
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

std::string VisibleText(std::string_view text) {
    // Text without "<" has no markup and is copied as it is.
    if (text.find('<') == std::string_view::npos) return std::string(text);
    // Breaks go first, so that the tag removal below leaves them as line breaks.
    const std::string t = ReplaceBreakTags(text);
    std::string out;
    out.reserve(t.size());
    size_t pos = 0;
    while (pos < t.size()) {
        const size_t open = t.find('<', pos);
        if (open == std::string::npos) {
            out.append(t, pos, std::string::npos);
            break;
        }
        out.append(t, pos, open - pos);
        const size_t close = t.find('>', open);
        if (close == std::string::npos) {  // an unclosed "<" is plain text to the end
            out.append(t, open, std::string::npos);
            break;
        }
        // Everything from "<" through the next ">" is dropped; "a<P align>b" gives "ab".
        pos = close + 1;
    }
    return out;
}

std::string ShortcutText(const Modifiers& mods, std::string_view keyName) {
    std::string out;
    const auto add = [&out](std::string_view part) {
        if (!out.empty()) out += '-';
        out += part;
    };
    if (mods.shift) add("Shift");
    if (mods.alt) add("Alt");
    if (mods.ctrl) add("Ctrl");
    if (mods.win) add("Win");
    // Shift and Ctrl with key "F5" give "Shift-Ctrl-F5"; with no modifier only "F5", both then
    // followed by the suffix.
    if (mods.shift || mods.alt || mods.ctrl || mods.win) out += '-';
    out += keyName;
    out += kCenterSuffix;
    return out;
}

std::string_view TrimControls(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
    return text;
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace keyvane
