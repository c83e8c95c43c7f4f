// The user guide's example lists, read by the program's own loader. Each ```list block of
// docs/guide.md must load, and where a table of what Keyvane reads follows the block (its
// first column headed "Line"), every row of the table must be what the loader makes of that
// line, and every line must have its row in the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "fakes.h"
#include "list_io.h"
#include "store/error.h"
#include "store/table.h"
#include "watcher/keys.h"

namespace keyvane {
namespace {

struct Example {
    int line = 0;      // of the guide, where the block opens
    std::string text;  // the block's lines, each ended by LF
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

std::string Trim(std::string s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// "| a | `b` |" -> {"a", "b"}: a cell in backticks is the text between them.
std::vector<std::string> TableCells(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream in(line.substr(1));
    for (std::string cell; std::getline(in, cell, '|');) {
        cell = Trim(cell);
        if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`') cell = cell.substr(1, cell.size() - 2);
        cells.push_back(cell);
    }
    if (!cells.empty() && cells.back().empty() && line.back() == '|') cells.pop_back();
    return cells;
}

std::vector<Example> ReadExamples(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::vector<Example> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != "```list") continue;
        Example ex;
        ex.line = static_cast<int>(i) + 1;
        for (++i; i < lines.size() && lines[i] != "```"; ++i) ex.text += lines[i] + "\n";
        // The table of what it reads, if one comes before the next heading or block.
        size_t k = i + 1;
        while (k < lines.size() && lines[k].rfind("| Line", 0) != 0 && lines[k].rfind("#", 0) != 0 &&
               lines[k].rfind("```", 0) != 0)
            ++k;
        if (k < lines.size() && lines[k].rfind("| Line", 0) == 0) {
            ex.header = TableCells(lines[k]);
            for (k += 2; k < lines.size() && lines[k].rfind("|", 0) == 0; ++k) ex.rows.push_back(TableCells(lines[k]));
        }
        out.push_back(std::move(ex));
    }
    return out;
}

// What the row fires on, as the guide's tables write it: "Shift+Ctrl+N", "never" for a row
// without a key it can match, "error" for a flag that is no boolean.
std::string FiresOn(const ShortcutTable& t, int r) {
    const std::string key(t.Cell(col::Key, r));
    if (key.empty()) return "never";
    static const char* const names[] = {"Shift", "Alt", "Ctrl", "Win"};
    std::string combo;
    try {
        for (int i = 0; i < 4; ++i) {
            if (TextToBool(t.Cell(col::Shift + i, r), ".")) combo += std::string(names[i]) + "+";
        }
    } catch (const Error&) {
        return "error";
    }
    return KeyNameToVirtualKey(key) == 0 ? "never" : combo + key;
}

std::vector<std::string> RowOf(const ShortcutTable& t, int r) {
    std::vector<std::string> cells;
    for (int c = 0; c < t.ColCount(); ++c) cells.emplace_back(t.Cell(c, r));
    return cells;
}

std::string WithMarkAndCrLf(const std::string& text) {
    std::string out = "\xEF\xBB\xBF";
    for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

TEST(Guide, EveryExampleListLoadsAsTheGuideSays) {
    const std::vector<Example> examples = ReadExamples(KEYVANE_GUIDE_PATH);
    ASSERT_FALSE(examples.empty()) << "no ```list block in " << KEYVANE_GUIDE_PATH;
    test::TempDir dir;
    test::FaultyFileOps files;
    test::FakeLocale locale;
    for (const Example& ex : examples) {
        SCOPED_TRACE("the list at line " + std::to_string(ex.line) + " of the guide");
        // As a text editor saves it (LF, no mark), and as Keyvane writes it: alike.
        ShortcutTable t, asSaved;
        try {
            test::LoadList(t, dir.Write("plain.list", ex.text), files, locale);
            test::LoadList(asSaved, dir.Write("saved.list", WithMarkAndCrLf(ex.text)), files, locale);
        } catch (const Error& e) {
            ADD_FAILURE() << "does not load: " << e.what();
            continue;
        }
        const int lines = static_cast<int>(std::count(ex.text.begin(), ex.text.end(), '\n'));
        EXPECT_EQ(t.RowCount(), lines + 1) << "one row per line";
        ASSERT_EQ(asSaved.RowCount(), t.RowCount());
        for (int r = 1; r < t.RowCount(); ++r) EXPECT_EQ(RowOf(asSaved, r), RowOf(t, r)) << "line " << r;

        if (ex.header.empty()) continue;
        EXPECT_EQ(static_cast<int>(ex.rows.size()), t.RowCount() - 1) << "the table leaves out lines";
        for (const auto& row : ex.rows) {
            ASSERT_EQ(row.size(), ex.header.size()) << "a table row of the wrong width";
            const int r = std::stoi(row[0]);
            ASSERT_TRUE(r >= 1 && r < t.RowCount()) << "no line " << r;
            for (size_t c = 1; c < row.size(); ++c) {
                const std::string& what = ex.header[c];
                std::string got;
                if (what == "Name") {
                    got = t.Visible(col::Name, r);
                } else if (what == "File") {
                    got = t.Cell(col::FileName, r);
                } else if (what == "Parameters") {
                    got = t.Cell(col::Params, r);
                } else if (what == "Startup") {
                    got = t.Visible(col::Startup, r);
                } else if (what == "Fires on") {
                    got = FiresOn(t, r);
                } else {
                    ADD_FAILURE() << "a column the test does not know: " << what;
                    continue;
                }
                EXPECT_EQ(got, row[c]) << what << " of line " << r;
            }
        }
    }
}

}  // namespace
}  // namespace keyvane
