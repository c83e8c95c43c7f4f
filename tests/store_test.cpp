#include <gtest/gtest.h>

#include <random>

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

// Loaded cells live in the load's text and written ones in strings of their own; rows that
// grow move, and the gaps they leave are closed now and then. Whatever the mix, every cell
// reads as a plain table of strings would.
TEST(ShortcutTable, EveryCellReadsAsWrittenOrLoadedThroughAnyMixOfChanges) {
    std::mt19937 rng(7);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const auto text = [&] { return std::string(static_cast<size_t>(pick(20)), static_cast<char>('a' + pick(26))); };
    ShortcutTable t;
    std::vector<std::vector<std::string>> model(2);  // row 0 is the header
    int cols = col::Count;
    const auto write = [&](int c, int r) {
        std::string value = text();
        t.Write(c, r, value);
        auto& cells = model[static_cast<size_t>(r)];
        if (static_cast<int>(cells.size()) <= c) cells.resize(static_cast<size_t>(c) + 1);
        cells[static_cast<size_t>(c)] = std::move(value);
    };
    // The first cell that reads otherwise than the model, or "".
    const auto differs = [&]() -> std::string {
        if (t.RowCount() != static_cast<int>(model.size()) || t.ColCount() != cols) return "the shape";
        for (int r = 0; r <= t.RowCount(); ++r) {
            for (int c = 0; c <= t.ColCount(); ++c) {
                const bool inModel = r < t.RowCount() && c < static_cast<int>(model[static_cast<size_t>(r)].size());
                const std::string_view want =
                    inModel ? std::string_view(model[static_cast<size_t>(r)][static_cast<size_t>(c)]) : "";
                if (t.Cell(c, r) != want) return "cell " + std::to_string(c) + "," + std::to_string(r);
            }
        }
        return "";
    };

    // Rows written a column at a time across the table each move many times.
    t.WidenTo(cols = 24);
    t.SetRowCount(300);
    model.resize(300);
    for (int c = 0; c < cols; ++c) {
        for (int r = 0; r < 300; ++r) write(c, r);
        ASSERT_EQ(differs(), "") << "after column " << c;
    }
    for (int step = 0; step < 2000; ++step) {
        const std::uint64_t revision = t.Revision();
        const int rows = static_cast<int>(model.size()), op = pick(40);
        if (op == 0) {  // a load
            LoadedRows loaded;
            model.resize(1);
            for (int r = pick(40); r > 0; --r) {
                model.emplace_back();
                const int n = pick(16);
                for (int c = 0; c < n; ++c) {
                    model.back().push_back(text());
                    loaded.cells.push_back({static_cast<std::uint32_t>(loaded.text.size()),
                                            static_cast<std::uint32_t>(model.back().back().size())});
                    loaded.text += model.back().back() + ",";
                }
                loaded.rowSizes.push_back(static_cast<std::uint32_t>(n));
            }
            t.ReplaceData(std::move(loaded));
        } else if (op <= 2) {
            t.AppendRow();
            model.emplace_back();
        } else if (op <= 4 && rows > 1) {
            const int r = 1 + pick(rows - 1);
            t.RemoveRow(r);
            model.erase(model.begin() + r);
        } else if (op == 5) {
            const int n = 1 + pick(50);
            t.SetRowCount(n);
            model.resize(static_cast<size_t>(n));
        } else {
            write(pick(cols), pick(rows));
        }
        ASSERT_GT(t.Revision(), revision) << step;
        ASSERT_EQ(differs(), "") << "step " << step;
    }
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
