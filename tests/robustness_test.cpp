// Lists that come from anywhere: each loads by the list rules or gives a clear error, nothing
// crashes, and a load never changes the file it reads.
#include <gtest/gtest.h>

#include <random>

#include "app_fixture.h"
#include "list_io.h"
#include "store/error.h"
#include "store/listfile.h"

namespace keyvane {
namespace {

using test::kBom;

// A label that names the input in failure messages, and the exact bytes written as the list file.
struct Case {
    std::string name;
    std::string bytes;
};

// Builds the inputs from one fixed seed, so every run sees the same bytes. The 64 KiB random block
// appears bare and after each byte-order mark. Other cases add malformed encodings, an embedded
// NUL and single lines with extreme numbers of fields. The last is a large list made by repeating
// one valid line until it reaches 50 MiB.
std::vector<Case> BadFiles() {
    std::mt19937 rng(20261216);
    std::string random(64 * 1024, '\0');
    for (char& c : random) c = static_cast<char>(rng());
    std::string big = kBom;
    // One ordinary line, repeated to grow the large list past 50 MiB.
    const std::string line = test::Line("A fairly long name for a shortcut", "C:\\Program Files\\Tool\\tool.exe",
                                        "1010", "F7", "Shift-Ctrl-F7");
    while (big.size() < 50u * 1024 * 1024) big += line;
    return {
        {"random bytes", random},
        {"random bytes after a UTF-8 mark", kBom + random},
        {"random bytes after a UTF-16 mark", "\xFF\xFE" + random},
        {"invalid UTF-8 after a mark", kBom + "ok,\xFF\xFE\xFD"},
        {"UTF-16 with an odd byte count", std::string("\xFF\xFE\x41\x00\x2C\x00\x42", 7)},
        {"NUL in the middle", std::string("a,b\r\nc\0d,e\r\nf,g\r\n", 17)},
        {"a line of a million commas", std::string(1000000, ',')},
        {"unbalanced quotes", "\"a,\"\"b\r\n\"\r\n\"\"\"\r\n,\"x"},
        {"a 50 MB list", big},
    };
}

// Each case must end one of two ways. Either the load succeeds with at least the header and one
// row and the result can be saved again, or it throws Error with the text "File is empty". Any
// other exception fails the test.
TEST(BadLists, LoadByTheRulesOrFailClearlyAndLeaveTheFileAlone) {
    test::TempDir dir;
    test::FaultyFileOps files;
    test::FakeLocale locale;
    for (const Case& c : BadFiles()) {
        const std::string path = dir.Write("in.list", c.bytes);
        ShortcutTable t;
        try {
            test::LoadList(t, path, files, locale);
            EXPECT_GE(t.RowCount(), 2) << c.name;
            SaveList(t, dir.Path("out.list"), files);  // whatever loads can be saved again
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "File is empty") << c.name;
        }
        // This check sits after the try, so it also covers loads that threw: the input must be
        // byte for byte what was written.
        EXPECT_EQ(dir.Read("in.list"), c.bytes) << c.name;
    }
}

// "x", then a million commas, then "y" is one row of 1000001 fields. Column 1000000 of row 1 must
// hold "y", so no field is dropped or merged.
TEST(BadLists, AMillionCommasMakeAMillionColumns) {
    test::TempDir dir;
    test::FaultyFileOps files;
    test::FakeLocale locale;
    ShortcutTable t;
    test::LoadList(t, dir.Write("in.list", "x" + std::string(1000000, ',') + "y"), files, locale);
    EXPECT_EQ(t.ColCount(), 1000001);
    EXPECT_EQ(t.Cell(1000000, 1), "y");
}

// A folder at the list's path loads as no list, giving just the header and the one empty row. The
// editor's save must then raise "Cannot create file" naming that path, and the folder must still
// be there afterwards.
TEST(BadLists, AFolderNamedLikeTheListIsNoListAndIsNeverReplaced) {
    test::App app;
    std::filesystem::create_directory(app.dir.Path("shortcut.list"));
    app.Start();
    EXPECT_EQ(app.Table().RowCount(), 2);
    const std::string exe = app.dir.Write("np.exe", "x");
    // The script runs while the editor is shown modally, here by the toolbar button's click. So
    // the failing save happens inside that click.
    app.fake.gui.modalScript[app.editor.get()] = [&] {
        app.Type("Editor", exe);
        try {
            app.editor->BitBtn1Click();
            ADD_FAILURE() << "the save should fail";
        } catch (const Error& e) {
            // rfind from position 0 can only match at index 0, which makes it a starts-with test.
            EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + app.main->List.Path() + "\". ", 0), 0u);
        }
    };
    app.main->AdvToolBarButton1Click();
    EXPECT_TRUE(std::filesystem::is_directory(app.main->List.Path()));
}

// A list that is a symbolic link (a dotfile manager's, a synced folder's) is read and saved
// at its target, and stays a link; a link to nothing is refused, and stays as it is.
TEST(BadLists, AListThatIsALinkIsReadAndSavedThroughTheLink) {
    // Both kinds of link are tried: a relative target, which resolves from the link's own folder,
    // and an absolute one.
    for (const bool relative : {true, false}) {
        test::App app;
        std::filesystem::create_directory(app.dir.Path("synced"));
        const std::string real = app.dir.Write("synced" + std::string(1, test::kSep) + "real.list",
                                               kBom + test::Line("Old", "x", "0010", "A", "Ctrl-A"));
        const std::string to = relative ? "synced" + std::string(1, test::kSep) + "real.list" : real;
        // On systems where a symbolic link cannot be made, the test is skipped rather than failed.
        if (!test::MakeLink(to, app.dir.Path("shortcut.list"))) GTEST_SKIP() << "no symbolic links here";
        app.Start();
        EXPECT_EQ(app.Table().Visible(col::Name, 1), "Old");
        // Deleting the only row saves the list through the link. Three checks follow. The link
        // path must still be a link, the target must shrink to 37 bytes, and the folder must hold
        // exactly two entries. A save that replaced the link with a file, or left a temporary file
        // beside it, shows up here.
        app.main->GDeleteClick();
        EXPECT_TRUE(test::IsLink(app.dir.Path("shortcut.list"))) << "the link was replaced";
        EXPECT_EQ(app.dir.Read("synced" + std::string(1, test::kSep) + "real.list").size(), 37u) << relative;
        EXPECT_EQ(app.dir.Names().size(), 2u) << "a temporary file left behind";
    }
}

// A dangling link is refused. The message must name the list path, say it is a link, and say its
// target does not exist. The link stays as it was and no other entry appears in the folder.
TEST(BadLists, AListThatIsALinkToNothingIsRefusedAndKept) {
    if (test::UnderWine()) GTEST_SKIP() << "Wine shows a link to nothing to Windows programs as no file at all";
    test::App app;
    const std::string missing = app.dir.Path("gone") + test::kSep + "real.list";
    if (!test::MakeLink(missing, app.dir.Path("shortcut.list"))) GTEST_SKIP() << "no symbolic links here";
    app.Start();
    const std::string exe = app.dir.Write("np.exe", "x");
    app.Type("Editor", exe);
    app.editor->AddMode = true;
    // The message of the Error the click raises, taken as text so it can be matched in parts.
    const std::string error = test::ErrorOf([&] { app.editor->BitBtn1Click(); });
    EXPECT_TRUE(error.starts_with("Cannot create file \"" + app.main->List.Path() + "\". It is a link to ")) << error;
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    EXPECT_TRUE(test::IsLink(app.dir.Path("shortcut.list")));
    EXPECT_EQ(app.dir.Names().size(), 2u);
}

}  // namespace
}  // namespace keyvane
