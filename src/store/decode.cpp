/*
 * Turns the bytes of a list file into UTF-8. A leading mark selects UTF-8 (kept only if valid),
 * UTF-16 LE or UTF-16 BE; bytes without a mark go to the locale, and the fixed locale reads them
 * as Windows-1252. AppendUtf8 is the one encoder the converters share. IsValidUtf8 decides whether
 * bytes are kept or read as Windows-1252.
 */
#include "store/decode.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "store/text.h"

namespace keyvane {

void AppendUtf8(std::string& out, char32_t cp) {
    // Encodes one code point in one to four bytes, so U+20AC gives E2 82 AC. There is no range
    // check; the callers here pass no value above U+10FFFF and no surrogate.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        // Lists are mostly ASCII: skip it 64 bytes at a time, then eight.
#if defined(__SSE2__)
        using Bytes = char __attribute__((vector_size(16)));
        while (i + 64 <= n) {
            Bytes block[4];
            std::memcpy(block, text.data() + i, 64);
            // The OR of the four blocks has a byte's top bit set where any of the 64 bytes does.
            // pmovmskb collects those top bits, so zero means all 64 bytes are ASCII.
            if (__builtin_ia32_pmovmskb128(block[0] | block[1] | block[2] | block[3]) != 0) break;
            i += 64;
        }
#else
        while (i + 32 <= n) {
            std::uint64_t block[4];
            std::memcpy(block, text.data() + i, 32);
            if ((block[0] | block[1] | block[2] | block[3]) & 0x8080808080808080ull) break;
            i += 32;
        }
#endif
        while (i + 8 <= n) {
            std::uint64_t block;
            std::memcpy(&block, text.data() + i, 8);
            if (block & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        int len;
        char32_t cp, min;
        if ((b & 0xE0) == 0xC0) {
            len = 2, cp = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3, cp = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4, cp = b & 0x07, min = 0x10000;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid.
        if (i + static_cast<size_t>(len) > n) return false;
        for (int k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // This refuses overlong forms, values past U+10FFFF and surrogates. For example, C0 80
        // decodes to 0, which is below the two-byte minimum of 0x80, and ED A0 80 decodes to
        // U+D800.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<size_t>(len);
    }
    return true;
}

namespace {

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    const size_t units = bytes.size() / 2;  // an odd last byte is dropped
    const auto unit = [&](size_t k) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[2 * k]);
        const auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
        return bigEndian ? (char32_t(a) << 8 | b) : (char32_t(b) << 8 | a);
    };
    for (size_t k = 0; k < units; ++k) {
        char32_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            const char32_t lo = unit(k + 1);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                // A high and a low surrogate make one code point: D83D DE00 gives 0x10000 + (0x3D
                // << 10) + 0x200 = U+1F600.
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++k;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;  // a lone surrogate
        AppendUtf8(out, u);
    }
    return out;
}

}  // namespace

std::string Windows1252ToUtf8(std::string_view bytes) {
    // 0x80..0x9F; the five undefined positions map to the C1 controls, as Windows does.
    static constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out += ch;
        } else if (b < 0xA0) {
            AppendUtf8(out, kHigh[b - 0x80]);
        } else {
            // Bytes from 0xA0 map to the code point of the same value, so 0xE9 becomes C3 A9.
            AppendUtf8(out, b);
        }
    }
    return out;
}

std::string Utf8OrWindows1252ToUtf8(std::string_view bytes) {
    // Valid UTF-8 is copied unchanged, and pure ASCII is valid, so ASCII never takes the
    // Windows-1252 path.
    return IsValidUtf8(bytes) ? std::string(bytes) : Windows1252ToUtf8(bytes);
}

namespace {

// The text of bytes that have a mark, or none for "ANSI" bytes.
std::optional<std::string> DecodeMarked(std::string_view bytes) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        const std::string_view rest = bytes.substr(3);
        // Invalid text after a UTF-8 mark yields an empty string rather than none, so the locale
        // never reads it.
        return IsValidUtf8(rest) ? std::string(rest) : std::string();
    }
    // The UTF-8 mark is tested first. FF FE means little-endian and FE FF big-endian, and the mark
    // itself is not decoded.
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return Utf16ToUtf8(bytes.substr(2), false);
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return Utf16ToUtf8(bytes.substr(2), true);
    return std::nullopt;
}

}  // namespace

std::string DecodeListBytes(std::string_view bytes, Locale& locale) {
    std::optional<std::string> text = DecodeMarked(bytes);
    // This overload copies the bytes into a string for the locale.
    return text ? std::move(*text) : locale.AnsiToUtf8(std::string(bytes));
}

std::string DecodeListBytes(const std::string& bytes, Locale& locale) {
    std::optional<std::string> text = DecodeMarked(bytes);
    return text ? std::move(*text) : locale.AnsiToUtf8(bytes);
}

std::string FixedLocale::Lower(const std::string& text) { return AsciiLower(text); }

}  // namespace keyvane
