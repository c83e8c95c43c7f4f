#include <gtest/gtest.h>

#include "fakes.h"
#include "store/icons.h"
#include "store/table.h"
#include "store/text.h"

namespace keyvane {
namespace {

const std::string S(kCenterSuffix);

TEST(VisibleText, TakesOutMarkupAsTheGridReadsIt) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"Normal" + S, "Normal"},
        {"Maximized" + S, "Maximized"},
        {S, ""},
        {"A > B" + S, "A > B"},  // ">" before any "<" is text
        {"a<b" + S, "a"},        // the tag runs to the first ">" after "<"
        {"x<br>y", "x\r\ny"},
        {"x<Br>y", "x\r\ny"},
        {"x<hR>y", "x\r\ny"},
        {"a<b", "a<b"},  // an unclosed "<" and the rest stay
        {"&amp; <i>k</i> ", "&amp; k "},
        {"plain", "plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(VisibleText(c.in), c.out) << c.in;
}

TEST(ShortcutText, JoinsModifiersInFixedOrderThenKey) {
    const struct {
        Modifiers m;
        std::string key, out;
    } cases[] = {
        {{true, true, true, true}, "F12", "Shift-Alt-Ctrl-Win-F12"},
        {{false, true, false, false}, "F4", "Alt-F4"},
        {{false, false, false, false}, "7", "7"},
        {{true, false, true, false}, "N", "Shift-Ctrl-N"},
        {{false, false, true, true}, "", "Ctrl-Win-"},  // no key selected
        {{false, false, false, false}, "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ShortcutText(c.m, c.key), c.out + S) << c.out;
}

TEST(ShortcutTable, StartsWithHeaderAndOneEmptyRow) {
    ShortcutTable t;
    EXPECT_EQ(t.RowCount(), 2);
    EXPECT_EQ(t.ColCount(), 11);
    EXPECT_EQ(t.Cell(1, 1), "");
    EXPECT_EQ(t.Cell(40, 9), "");  // reading outside never fails
}

TEST(ShortcutTable, RemoveRowMovesLaterRowsUpWithTheirPictures) {
    test::FakeIcons source;
    IconList icons(source);
    ShortcutTable t;
    t.SetRowCount(4);
    for (int r = 1; r < 4; ++r) {
        t.Write(3, r, "file" + std::to_string(r));
        icons.AppendPicture();
        icons.Attach(t, r - 1, r);
    }
    t.RemoveRow(2);
    icons.RemoveEntry(1);
    ASSERT_EQ(t.RowCount(), 3);
    EXPECT_EQ(t.Cell(3, 2), "file3");
    EXPECT_EQ(t.PictureAt(2), &icons.At(1));  // row 3 became row 2 and kept its own picture
}

TEST(IconList, RebuildGivesEachDataRowExactlyOneFreshIcon) {
    test::TempDir dir;
    const std::string a = dir.Write("a.exe", "x");
    test::FakeIcons source;
    {
        IconList icons(source);
        ShortcutTable t;
        t.SetRowCount(4);
        t.Write(3, 1, a);
        t.Write(3, 2, dir.Path("missing.exe"));
        t.Write(3, 3, a);
        icons.AppendPicture();
        icons.SetIcon(0, source.Fetch(a));
        icons.AppendPicture();  // a spare

        icons.Rebuild(t);
        EXPECT_EQ(icons.Count(), 3);
        EXPECT_NE(icons.At(0).Icon(), 0u);
        EXPECT_EQ(icons.At(1).Icon(), 0u);  // the shell gives nothing for a missing file
        EXPECT_EQ(t.PictureAt(3), &icons.At(2));
        EXPECT_EQ(source.live.size(), 2u);  // the old icon was released
    }
    EXPECT_TRUE(source.live.empty());  // and every picture frees its own
}

}  // namespace
}  // namespace keyvane
