#pragma once

#include <string>
#include <string_view>

namespace keyvane {

class ShortcutTable;

// Windows virtual-key codes that the watcher reads.
namespace vk {
constexpr int Shift = 0x10, LWin = 0x5B, F1 = 0x70, F12 = 0x7B, LControl = 0xA2, LMenu = 0xA4;
}  // namespace vk

// "0".."9" and "A".."Z" give their character codes, "F1".."F12" give 112..123, anything
// else (nothing trimmed, nothing case-folded) gives 0.
int KeyNameToVirtualKey(std::string_view name);

// The 48 key names in the editor's order.
const std::string* KeyNames(int& count);

// A number (non-zero is true), or "True"/"False" in any case. Raises Error
// "'<text>' is not a valid boolean value" for anything else, the empty text included.
bool TextToBool(std::string_view text, std::string_view decimalSeparator);

// The modifier flags of a row, in the table's order: Shift, Alt, Ctrl, Win.
constexpr int kFlagCount = 4;

// Flag `flag` (0 to 3, in that order) of `row`, read by TextToBool, whose Error it raises.
// One flag at a time, so that a reader may stop at the first that decides.
bool RowFlag(const ShortcutTable& table, int row, int flag, std::string_view decimalSeparator);

}  // namespace keyvane
