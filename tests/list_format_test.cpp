// The list format: the bytes a save writes, and the rows a load reads, by the list rules.
#include <gtest/gtest.h>

#include <random>

#include "fakes.h"
#include "list_io.h"
#include "store/decode.h"
#include "store/error.h"
#include "store/list_rules.h"
#include "store/list_writer.h"
#include "store/listfile.h"
#include "store/table.h"
#include "store/text.h"

namespace keyvane {
namespace {

const std::string S(kCenterSuffix);
const std::string kBom = "\xEF\xBB\xBF";

void WriteRow(ShortcutTable& t, int r, const std::vector<std::string>& cells) {
    for (size_t c = 0; c < cells.size(); ++c) t.Write(static_cast<int>(c), r, cells[c]);
}

std::vector<std::string> RowOf(const ShortcutTable& t, int r) {
    std::vector<std::string> out;
    for (int c = 0; c < t.ColCount(); ++c) out.emplace_back(t.Cell(c, r));
    return out;
}

class ListFile : public ::testing::Test {
protected:
    test::TempDir dir;
    test::FaultyFileOps files;
    test::FakeLocale locale;
    std::string path = dir.Path("shortcut.list");

    ShortcutTable Load(const std::string& bytes) {
        dir.Write("in.list", bytes);
        ShortcutTable t;
        test::LoadList(t, dir.Path("in.list"), files, locale);
        return t;
    }
};

TEST_F(ListFile, SingleShortcutIsThe148ByteFile) {
    ShortcutTable t;
    WriteRow(
        t, 1,
        {"", "Shift-Ctrl-N" + S, "Editor" + S, "C:\\Windows\\notepad.exe", "", "Normal" + S, "1", "0", "1", "0", "N"});
    SaveList(t, path, files);
    const std::string expected =
        kBom +
        "\"\",\"Shift-Ctrl-N<P align=\"\"center\"\"></P>\",\"Editor<P align=\"\"center\"\"></P>\","
        "C:\\Windows\\notepad.exe,\"\",\"Normal<P align=\"\"center\"\"></P>\",1,0,1,0,N\r\n";
    const std::string bytes = dir.Read("shortcut.list");
    EXPECT_EQ(bytes.size(), 148u);
    EXPECT_EQ(bytes, expected);
    ShortcutTable back = Load(bytes);
    EXPECT_EQ(back.RowCount(), 2);
    EXPECT_EQ(RowOf(back, 1), RowOf(t, 1));
}

TEST_F(ListFile, EmptyTableIsThe37ByteFileAndReadsBackAsTheEmptyRow) {
    ShortcutTable t;
    SaveList(t, path, files);
    const std::string bytes = dir.Read("shortcut.list");
    EXPECT_EQ(bytes, kBom + "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
    EXPECT_EQ(bytes.size(), 37u);
    ShortcutTable back = Load(bytes);
    EXPECT_EQ(back.RowCount(), 2);
    EXPECT_EQ(RowOf(back, 1), std::vector<std::string>(11));
}

TEST_F(ListFile, RoundTripsTheTextsUsersWrite) {
    const std::vector<std::vector<std::string>> rows = {
        {"", "Alt-F4" + S, "Notes, work" + S, "/usr/bin/gedit", "--new-window", "Maximized" + S, "0", "1", "0", "0",
         "F4"},
        {"", "7" + S, "Quoted" + S, "C:\\a b\\x.exe", "\"C:\\My Files\\a.txt\" -v", "Minimized" + S, "0", "0", "0", "0",
         "7"},
        {"", "Q" + S, "Comma param" + S, "x", "a,b", "Normal" + S, "0", "0", "0", "0", "Q"},
        {"", "Z" + S, "Ünïcødé 名前 ✓" + S, "C:\\Ü\\p.exe", "", "Normal" + S, "1", "1", "1", "1", "Z"},
        {"", "", "markup <b>x</b> & \"y\"" + S, "", "'single' \"\"double\"\"", S, "", "", "", "", ""},
        {"", "A" + S, "ends in quote\"", "q\"", "\"", "Normal" + S, "1", "0", "0", "0", "A", "extra col", "x,y"},
    };
    ShortcutTable t;
    t.SetRowCount(static_cast<int>(rows.size()) + 1);
    t.WidenTo(13);
    for (size_t r = 0; r < rows.size(); ++r) WriteRow(t, static_cast<int>(r) + 1, rows[r]);
    SaveList(t, path, files);
    ShortcutTable back = Load(dir.Read("shortcut.list"));
    ASSERT_EQ(back.RowCount(), t.RowCount());
    ASSERT_EQ(back.ColCount(), 13);
    for (int r = 1; r < t.RowCount(); ++r) EXPECT_EQ(RowOf(back, r), RowOf(t, r)) << "row " << r;
}

TEST(ListFields, EncodesAsTheListFormatRequires) {
    const struct {
        std::string text, field;
    } cases[] = {
        {"", "\"\""},
        {"plain", "plain"},
        {"Notes, work" + S, "\"Notes, work<P align=\"\"center\"\"></P>\""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"   lead", "   lead"},
        {"two\r\nlines", "\"two\x0Blines\""},
        {"q\"\r\nx", "\"q\"\"\nx\""},  // enclosed for its quote: the line break becomes LF
        {"end\r\n", "end\r\n"},        // a break with no text after it is left alone
    };
    for (const auto& c : cases) EXPECT_EQ(EncodeField(c.text), c.field) << c.text;
}

TEST(ListFields, SplitsMalformedLinesByTheLineRules) {
    using V = std::vector<std::string>;
    const struct {
        std::string line;
        V fields;
    } cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"a,b,", {"a", "b"}},      // a trailing comma supplies nothing
        {"   a,  b", {"a", "b"}},  // blanks before a field go
        {"\"x\"\"y\",z", {"x\"y", "z"}},
        {"\"open,no close", {"", "no close"}},  // no closing quote: the field is empty
        {"\"a\"junk,b", {"a", "b"}},            // text after the closing quote is dropped
        {"\"v\x0Bw\"", {"v\r\nw"}},
        {"", {}},
        {" ", {" "}},  // the last blank stays
    };
    for (const auto& c : cases) EXPECT_EQ(SplitFields(c.line), c.fields) << c.line;
}

TEST_F(ListFile, DecodesEveryMarkAndAnsi) {
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    for (char16_t c : std::u16string(u"\"\",\u00E9K,N\r\n")) {
        le += static_cast<char>(c & 0xFF), le += static_cast<char>(c >> 8);
        be += static_cast<char>(c >> 8), be += static_cast<char>(c & 0xFF);
    }
    EXPECT_EQ(Load(le).Cell(1, 1), "\u00E9K");
    EXPECT_EQ(Load(be).Cell(1, 1), "\u00E9K");
    EXPECT_EQ(Load(le + "x").Cell(2, 1), "N");                          // an odd last byte is dropped
    EXPECT_EQ(Load("\"\",\xE9\x80,x\r\n").Cell(1, 1), "\u00E9\u20AC");  // Windows-1252 without a mark
    EXPECT_EQ(Load(kBom + "\"\",\xC3\xA9,x\r\n").Cell(1, 1), "\u00E9");
}

TEST_F(ListFile, SplitsLinesOnEveryBreakAndStopsAtNul) {
    EXPECT_EQ(Load("a,1\nb,2\rc,3\r\n").RowCount(), 4);
    EXPECT_EQ(Load("a,1\nb,2\n\n").RowCount(), 4);  // an empty line is a row; the last break adds none
    ShortcutTable t = Load(std::string("a,1\r\nb,2", 9) + std::string(1, '\0') + "\r\nc,3\r\n");
    EXPECT_EQ(t.RowCount(), 3);
    EXPECT_EQ(t.Cell(1, 2), "2");
}

TEST_F(ListFile, RejoinsACellSplitAcrossLines) {
    ShortcutTable t = Load("x,\"two\r\nlines\",y\r\nnext\r\n");
    EXPECT_EQ(t.RowCount(), 3);
    EXPECT_EQ(t.Cell(1, 1), "two\r\nlines");
    EXPECT_EQ(t.Cell(2, 1), "y");
}

// Lines are read 64 bytes at a time; a field reads the same wherever those bytes begin.
TEST_F(ListFile, ReadsEachLineAlikeWhereverItFallsInTheText) {
    using V = std::vector<std::string>;
    const std::string a70(70, 'a');
    const struct {
        std::string line;
        V fields;
    } cases[] = {
        {"\"\",\"Shift-F7" + std::string("<P align=\"\"center\"\"></P>") +
             "\",\"A name, with a comma\",C:\\x\\t.exe,"
             "\"--flag \"\"v w\"\"\",\"Normal\",1,0,1,0,F7",
         {"", "Shift-F7" + S, "A name, with a comma", "C:\\x\\t.exe", "--flag \"v w\"", "Normal", "1", "0", "1", "0",
          "F7"}},
        {"x,\"" + a70 + "\"\"b,c\"\"d\",y", {"x", a70 + "\"b,c\"d", "y"}},
        {"  lead,   \"q\",  ", {"lead", "q", " "}},            // blanks go before fields
        {"\"a\"junk,b\"c,\"d\"\"e\"", {"a", "b\"c", "d\"e"}},  // text after a closing quote
        {"\"ab\"cd\",e,", {"ab", "e"}},                        // a lone quote closes
        {"\"open,no close", {"", "no close"}},                 // no closing quote
        {"\"v\x0Bw\"," + a70, {"v\r\nw", a70}},                // a saved line break
    };
    for (const auto& c : cases) {
        for (size_t shift = 0; shift < 70; ++shift) {
            const ShortcutTable t = Load(kBom + std::string(shift, 'p') + "\r\n" + c.line + "\r\n");
            ASSERT_EQ(t.RowCount(), 3) << c.line;
            V want = c.fields;
            want.resize(static_cast<size_t>(t.ColCount()));
            EXPECT_EQ(RowOf(t, 2), want) << c.line << " after " << shift << " bytes";
        }
    }
}

// The loader reads most lines from bits of 64 bytes and hands the rest to the list rules; on
// texts made of the characters the rules look at, it must give the rows the rules give.
void ExpectTheRowsOfTheRules(const std::string& text) {
    test::FakeLocale locale;
    const std::vector<std::vector<std::string>> rows = SplitRows(text);
    ShortcutTable t;
    try {
        LoadListBytes(t, kBom + text, locale);
    } catch (const Error& e) {
        EXPECT_TRUE(rows.empty()) << e.what() << " for [" << text << "]";
        return;
    }
    ASSERT_EQ(t.RowCount(), static_cast<int>(rows.size()) + 1) << "[" << text << "]";
    for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<std::string> want = rows[r];
        want.resize(static_cast<size_t>(t.ColCount()));
        ASSERT_EQ(RowOf(t, static_cast<int>(r) + 1), want) << "row " << r + 1 << " of [" << text << "]";
    }
}

TEST(ListRules, TheLoaderGivesTheRowsOfTheRules) {
    std::mt19937 rng(2026);
    const std::string alphabet = "\"\"\",,  ab\r\n\x0B";
    for (int round = 0; round < 3000; ++round) {
        std::string text(rng() % 200, ' ');
        for (char& c : text) c = alphabet[rng() % alphabet.size()];
        ExpectTheRowsOfTheRules(text);
        if (HasFailure()) return;
    }
}

// Lines of several kilobytes, whose bits the loader makes again as it goes, and fields longer
// than 64 bytes.
TEST(ListRules, TheLoaderGivesTheRowsOfTheRulesForLongLines) {
    std::mt19937 rng(7);
    const std::string pieces[] = {
        ",",        ",",       "a",          "\"x\"",
        "\"\"\"\"", "\"a,b\"", "\"q\"\"q\"", "\"" + std::string(70, 'l') + "\"\"" + std::string(70, 'l') + "\"",
        " ",        "\r\n"};
    for (int round = 0; round < 60; ++round) {
        std::string text;
        for (int n = static_cast<int>(rng() % 6000); n > 0; --n) text += pieces[rng() % (round % 2 ? 9 : 10)];
        ExpectTheRowsOfTheRules(text);
        if (HasFailure()) return;
    }
}

// Empty fields hold no text, but they are columns all the same, however many: the table is as
// wide, a field after them lands in its column, and a save writes them all back.
TEST_F(ListFile, EmptyFieldsAreColumnsHoweverManyAndASaveWritesThemBack) {
    const std::string commas(10000, ',');
    const ShortcutTable t = Load(kBom + "a" + commas + "\r\n" + commas + "b\r\nx,y\r\n");
    ASSERT_EQ(t.ColCount(), 10001);
    EXPECT_EQ(t.Cell(0, 1), "a");
    EXPECT_EQ(t.Cell(9999, 1), "");
    EXPECT_EQ(t.Cell(9999, 2), "");
    EXPECT_EQ(t.Cell(10000, 2), "b");
    EXPECT_EQ(t.Cell(1, 3), "y");
    std::string empties;  // 9,999 empty fields
    for (int c = 0; c < 9999; ++c) empties += ",\"\"";
    EXPECT_EQ(ListBytes(t), kBom + "a" + empties + ",\"\"\r\n\"\"" + empties + ",b\r\nx,y" + empties + "\r\n");
}

TEST_F(ListFile, ALoadedLineFillsItsWholeRowAndWidensTheTable) {
    ShortcutTable t;
    t.SetRowCount(4);
    WriteRow(t, 1, {"", "old", "old", "old", "old", "old", "1", "1", "1", "1", "K"});
    dir.Write("in.list", "\"\",short,row\r\n,a,b,c,d,e,f,g,h,i,j,k,l\r\n");
    test::LoadList(t, dir.Path("in.list"), files, locale);
    EXPECT_EQ(t.RowCount(), 3);  // rows beyond the file are dropped
    EXPECT_EQ(t.ColCount(), 13);
    EXPECT_EQ(t.Cell(2, 1), "row");
    EXPECT_EQ(t.Cell(10, 1), "");  // not the key of the row that stood there before
    EXPECT_EQ(t.Cell(12, 2), "l");
}

TEST_F(ListFile, LoadFailuresLeaveTheTableAsItWas) {
    ShortcutTable t;
    WriteRow(t, 1, {"", "kept"});
    dir.Write("zero.list", "");
    test::LoadList(t, dir.Path("zero.list"), files, locale);  // 0 bytes: nothing happens
    EXPECT_EQ(t.Cell(1, 1), "kept");

    const struct {
        std::string bytes, message;
    } cases[] = {
        {kBom, "File is empty"},
        {kBom + "\xC3(bad", "File is empty"},  // invalid UTF-8 after the mark decodes to nothing
        {std::string(1, '\0') + "a,b", "File is empty"},
    };
    for (const auto& c : cases) {
        dir.Write("bad.list", c.bytes);
        try {
            test::LoadList(t, dir.Path("bad.list"), files, locale);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(t.Cell(1, 1), "kept");
    }
    try {
        test::LoadList(t, dir.Path("nope.list"), files, locale);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"" + dir.Path("nope.list") + "\". ", 0), 0u)
            << e.what();
    }
}

}  // namespace
}  // namespace keyvane
