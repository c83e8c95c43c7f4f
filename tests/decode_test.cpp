// Text decoding of lists without a byte-order mark.
#include <gtest/gtest.h>

#include "store/decode.h"

namespace keyvane {
namespace {

TEST(Decode, UnmarkedTextIsKeptAsUtf8WhenValidAndReadAsWindows1252Otherwise) {
    const struct {
        const char* bytes;
        const char* utf8;
    } cases[] = {
        {"plain, ASCII", "plain, ASCII"},
        {"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x91", "Caf\u00E9 \u20AC \U0001F511"},  // valid UTF-8 stays
        {"Caf\xE9 \x80", "Caf\u00E9 \u20AC"},                                          // Windows-1252
        {"\xC3\xA9 and \xE9", "\u00C3\u00A9 and \u00E9"},  // one bad byte: the whole text is 1252
        {"\xC0\xAF", "\u00C0\u00AF"},                      // an overlong form is not UTF-8
        {"\xED\xA0\x80", "\u00ED\u00A0\u20AC"},            // nor is a surrogate
        {"end \xE2\x82", "end \u00E2\u201A"},              // nor a sequence cut short
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8OrWindows1252ToUtf8(c.bytes), c.utf8) << c.bytes;
}

}  // namespace
}  // namespace keyvane
