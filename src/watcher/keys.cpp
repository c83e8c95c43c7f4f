/*
 * Maps key names to Windows virtual-key codes, lists the 48 key names the editor offers, and reads
 * a row's modifier cells as booleans. TextToBool tries "0"/"1" first, then a decimal number using
 * the given separator (true when any mantissa digit is nonzero), then "True"/"False" in any case,
 * and raises Error for anything else. RowFlag reads one of the four flag cells with it.
 */
#include "watcher/keys.h"

#include <array>

#include "store/error.h"
#include "store/table.h"

namespace keyvane {

namespace {

// Built once: 10 digits, 26 letters and F1 to F12 make 48, in this order.
const std::array<std::string, 48> kKeyNames = [] {
    std::array<std::string, 48> names;
    size_t i = 0;
    for (char c = '0'; c <= '9'; ++c) names[i++] = std::string(1, c);
    for (char c = 'A'; c <= 'Z'; ++c) names[i++] = std::string(1, c);
    for (int f = 1; f <= 12; ++f) names[i++] = "F" + std::to_string(f);
    return names;
}();

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // ASCII-only upper-casing, independent of locale.
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// Parses a decimal number; sets `nonZero` when any digit of its mantissa is not 0.
bool ParseNumber(std::string_view s, std::string_view sep, bool& nonZero) {
    size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < s.size() && s[i] == ' ') ++i;
    };
    const auto digits = [&] {
        const size_t start = i;
        for (; i < s.size() && IsDigit(s[i]); ++i) nonZero |= s[i] != '0';
        return i - start;
    };
    skipBlanks();
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t mantissa = digits();
    if (!sep.empty() && s.substr(i, sep.size()) == sep) {
        i += sep.size();
        // "0.0" counts 3 mantissa characters with nonZero false, so it reads as false; "0.5" reads
        // as true.
        mantissa += digits() + 1;  // the separator alone counts
    }
    if (mantissa == 0) return false;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        bool ignored = false;
        // Exponent digits go to `ignored`, so "0e5" stays false while "2e0" is true.
        std::swap(ignored, nonZero);
        const size_t expDigits = digits();
        std::swap(ignored, nonZero);
        if (expDigits == 0) return false;
    }
    skipBlanks();
    // Trailing spaces are accepted; any other leftover character fails the parse.
    return i == s.size();
}

}  // namespace

int KeyNameToVirtualKey(std::string_view name) {
    if (name.size() == 1) {
        const char c = name[0];
        if ((c >= 'A' && c <= 'Z') || IsDigit(c)) return c;
        return 0;
    }
    // Accepts "F1" to "F9" directly; a third character is allowed only after "F1", so "F20" and
    // "F0" give 0, and "F13" fails the n <= 12 check.
    if ((name.size() == 2 || name.size() == 3) && name[0] == 'F' && name[1] >= '1' && name[1] <= '9') {
        int n = name[1] - '0';
        if (name.size() == 3) {
            if (n != 1 || !IsDigit(name[2])) return 0;
            n = 10 + (name[2] - '0');
        }
        // "F5" gives vk::F1 + 4.
        if (n <= 12) return vk::F1 + n - 1;
    }
    return 0;
}

const std::string* KeyNames(int& count) {
    count = static_cast<int>(kKeyNames.size());
    return kKeyNames.data();
}

bool TextToBool(std::string_view text, std::string_view decimalSeparator) {
    // The cells the editor writes take this path.
    if (text.size() == 1 && (text[0] == '0' || text[0] == '1')) return text[0] == '1';
    bool nonZero = false;
    if (ParseNumber(text, decimalSeparator, nonZero)) return nonZero;
    if (EqualsIgnoreCase(text, "True")) return true;
    if (EqualsIgnoreCase(text, "False")) return false;
    // The empty text ends up here, because ParseNumber rejects a mantissa with no digits.
    throw Error("'" + std::string(text) + "' is not a valid boolean value");
}

bool RowFlag(const ShortcutTable& table, int row, int flag, std::string_view decimalSeparator) {
    // Flags 0 to 3 are consecutive columns starting at col::Shift.
    return TextToBool(table.Cell(col::Shift + flag, row), decimalSeparator);
}

}  // namespace keyvane
