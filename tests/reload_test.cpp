// The list file changed by another program while the windows are open: loaded again once
// the writes settle, and never written over unread.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "store/list_writer.h"
#include "watcher/keys.h"

namespace keyvane {
namespace {

using test::App;
using test::ErrorOf;
using test::kBom;
using test::ListFile;
using test::ListRow;

// A program folder with three programs to point shortcuts at, and their rows.
struct Folder {
    App app;
    std::string exeA = app.dir.Write("a.exe", "a"), exeB = app.dir.Write("b.exe", "b"),
                exeX = app.dir.Write("x.exe", "x");
    ListRow a = ListRow("A", exeA).Flags("0010").Key("A");
    ListRow b = ListRow("B", exeB).Flags("0010").Key("B");
    ListRow x = ListRow("X", exeX).Flags("0010").Key("X");

    // Another program writes the list: in place, or beside it and renamed over it as
    // editors do.
    void Outside(const std::string& bytes, bool rename = false) {
        if (!rename) {
            app.dir.Write("shortcut.list", bytes);
            return;
        }
        app.dir.Write("shortcut.list~", bytes);
        std::filesystem::rename(app.dir.Path("shortcut.list~"), app.dir.Path("shortcut.list"));
    }
    // The platform's notification, then the end of the wait.
    void Notified() {
        app.main->FolderWatch1Change();
        app.main->Timer2Timer();
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int r = 1; r < app.Table().RowCount(); ++r) names.push_back(app.Table().Visible(col::Name, r));
        return names;
    }
};

using Names = std::vector<std::string>;

TEST(ListReload, AChangeIsLoadedWhenTheWaitEndsAndItsShortcutsWork) {
    for (const bool rename : {false, true}) {
        Folder f;
        f.app.Start(ListFile({f.a, f.b, f.a}));
        f.app.main->SG1.Row = 3;
        f.Outside(ListFile({f.x}), rename);
        f.app.main->FolderWatch1Change();
        EXPECT_TRUE(f.app.main->Timer2.Enabled);
        EXPECT_EQ(f.Names(), (Names{"A", "B", "A"})) << "loaded before the writes settled";
        const auto starts = f.app.main->Timer2.Starts;
        f.app.main->FolderWatch1Change();  // every change waits anew
        EXPECT_GT(f.app.main->Timer2.Starts, starts);

        f.app.main->Timer2Timer();
        EXPECT_FALSE(f.app.main->Timer2.Enabled);
        EXPECT_EQ(f.Names(), Names{"X"}) << rename;
        EXPECT_EQ(f.app.main->SG1.Row, 1);
        ASSERT_EQ(f.app.main->List.Icons().Count(), 1);
        EXPECT_EQ(f.app.fake.icons.fileOf[f.app.main->List.Icons().At(0).Icon()], f.exeX);
        EXPECT_EQ(f.app.fake.icons.live.size(), 1u) << "the old rows' icons are freed";
        f.app.fake.keys.down = {vk::LControl, 'X'};
        f.app.main->OnTimer();
        ASSERT_EQ(f.app.fake.shell.launches.size(), 1u);
        EXPECT_EQ(f.app.fake.shell.launches[0].file, f.exeX);
        EXPECT_TRUE(f.app.fake.gui.boxes.empty());
    }
}

TEST(ListReload, OwnSavesChangesBesideTheListAndARemovedListLoadNothing) {
    Folder f;
    f.app.Start(ListFile({f.a}));
    f.app.Add("New", f.exeB, "B");
    f.app.main->GDeleteClick();  // the first row; Yes
    const auto revision = f.app.Table().Revision();
    const int fetches = f.app.fake.icons.fetches;
    f.Notified();
    f.app.dir.Write("notes.txt", "beside the list");
    f.Notified();
    std::filesystem::remove(f.app.main->List.Path());
    f.Notified();
    EXPECT_EQ(f.app.Table().Revision(), revision);
    EXPECT_EQ(f.app.fake.icons.fetches, fetches);
    EXPECT_EQ(f.Names(), Names{"New"});
    EXPECT_EQ(f.app.fake.gui.boxes.size(), 1u);  // the delete's question only
    // The next save writes the table again.
    f.app.Add("Later", f.exeA, "L");
    EXPECT_EQ(f.app.List(), ListFile({ListRow("New", f.exeB).Flags("0010").Key("B"),
                                      ListRow("Later", f.exeA).Flags("0010").Key("L")}));
}

TEST(ListReload, AListThatDoesNotLoadIsReportedOnceAndTheTableKept) {
    Folder f;
    f.app.Start(ListFile({f.a}));
    const std::string told = "The list file \"" + f.app.main->List.Path() +
                             "\" was changed outside Keyvane and cannot be loaded: File is empty. The shortcuts stay "
                             "as they were.";
    f.Outside(kBom);
    // Changes that settle while the report is open wait for it, and stack no second box.
    f.app.fake.gui.onBox = [&](const test::Box&) { f.Notified(); };
    f.Notified();
    f.app.fake.gui.onBox = nullptr;
    EXPECT_TRUE(f.app.main->Timer2.Enabled);
    f.app.main->Timer2Timer();
    f.Notified();
    ASSERT_EQ(f.app.fake.gui.boxes.size(), 1u);
    EXPECT_EQ(f.app.fake.gui.boxes[0].text, told);
    EXPECT_EQ(f.app.fake.gui.boxes[0].caption, "keyvane");
    EXPECT_EQ(f.app.fake.gui.boxes[0].flags, mb::IconError);
    EXPECT_EQ(f.Names(), Names{"A"});

    // Nothing is saved over it: it is a version of the list that could not be read.
    f.app.Type("New", f.exeB);
    f.app.editor->AddMode = true;
    EXPECT_EQ(ErrorOf([&] { f.app.editor->BitBtn1Click(); }),
              "The list file \"" + f.app.main->List.Path() +
                  "\" was changed outside Keyvane and cannot be loaded: File is empty. Nothing was saved");
    EXPECT_EQ(f.app.List(), kBom);
    EXPECT_TRUE(f.app.fake.gui.closed.empty());

    // Mended, it loads; broken again later, it is reported again.
    f.Outside(ListFile({f.x}));
    f.Notified();
    EXPECT_EQ(f.Names(), Names{"X"});
    f.Outside(kBom);
    f.Notified();
    EXPECT_EQ(f.app.fake.gui.boxes.size(), 2u);
}

TEST(ListReload, ASlowWriterIsReadOnlyOnceItIsDone) {
    Folder f;
    f.app.Start(ListFile({f.a}));
    const std::string whole = ListFile({f.x, f.b});
    f.app.fake.files.writing = true;  // the writer holds the file open between its pieces
    for (const size_t piece : {size_t{3}, whole.size() / 2, whole.size()}) {
        f.Outside(whole.substr(0, piece));
        f.Notified();
        EXPECT_TRUE(f.app.main->Timer2.Enabled) << piece;
        EXPECT_EQ(f.Names(), Names{"A"}) << piece;
    }
    // A save now would write over what the writer is writing: refused.
    f.app.Type("New", f.exeB);
    f.app.editor->AddMode = true;
    EXPECT_NE(ErrorOf([&] { f.app.editor->BitBtn1Click(); }).find("is being written by another program"),
              std::string::npos);
    EXPECT_EQ(f.app.List(), whole);
    f.app.fake.files.writing = false;
    f.app.main->Timer2Timer();
    EXPECT_FALSE(f.app.main->Timer2.Enabled);
    EXPECT_EQ(f.Names(), (Names{"X", "B"}));
    EXPECT_TRUE(f.app.fake.gui.boxes.empty());

    // A writer that never lets go delays the load, but does not stop it.
    f.app.fake.files.writing = true;
    f.Outside(ListFile({f.a}));
    f.Notified();
    int waits = 0;
    while (f.app.main->Timer2.Enabled && waits < 1000) {
        f.app.main->Timer2Timer();
        ++waits;
    }
    EXPECT_GT(waits, 1);
    EXPECT_EQ(f.Names(), Names{"A"});
}

// A change on disk while the editor, the delete question or the options are open; the
// wait ends inside the dialog, or has not yet ended when OK is pressed.
TEST(ListReload, ChangesWhileADialogIsOpenAreKeptAndItsSaveAppliesToThem) {
    enum class Act { Add, Edit, Delete, Import };
    struct Case {
        const char* what;
        Act act;
        std::function<std::string(Folder&)> outside;   // the list another program writes
        std::function<std::string(Folder&)> expected;  // the list on disk afterwards
        const char* refusal;                           // the message, when the save must not happen
    };
    const std::string editRefused =
        "This shortcut was changed or removed outside Keyvane! Your changes were not saved.";
    const std::string deleteRefused = "This shortcut was changed or removed outside Keyvane! Nothing was deleted.";
    const Case cases[] = {
        {"add goes to the end of the new list", Act::Add,
         [](Folder& f) {
             return ListFile({f.a, f.b, f.x});
         },
         [](Folder& f) {
             return ListFile({f.a, f.b, f.x, ListRow("New", f.exeA).Flags("0010").Key("N")});
         },
         nullptr},
        {"edit of a row that moved", Act::Edit,
         [](Folder& f) {
             return ListFile({f.x, f.a, f.b});
         },
         [](Folder& f) {
             return ListFile({f.x, f.a, ListRow(f.b).Params("-edited")});
         },
         nullptr},
        {"edit of a row changed outside", Act::Edit,
         [](Folder& f) {
             return ListFile({f.a, ListRow(f.b).Params("-outside")});
         },
         [](Folder& f) {
             return ListFile({f.a, ListRow(f.b).Params("-outside")});
         },
         editRefused.c_str()},
        {"edit of a row removed outside", Act::Edit, [](Folder& f) { return ListFile({f.a}); },
         [](Folder& f) { return ListFile({f.a}); }, editRefused.c_str()},
        {"edit of a row now twice in the list", Act::Edit,
         [](Folder& f) {
             return ListFile({f.b, f.a, f.b});
         },
         [](Folder& f) {
             return ListFile({f.b, f.a, f.b});
         },
         editRefused.c_str()},
        {"delete of a row that moved", Act::Delete,
         [](Folder& f) {
             return ListFile({f.x, f.a, f.b});
         },
         [](Folder& f) {
             return ListFile({f.x, f.a});
         },
         nullptr},
        {"delete of a row changed outside", Act::Delete,
         [](Folder& f) {
             return ListFile({f.a, ListRow(f.b).Key("C")});
         },
         [](Folder& f) {
             return ListFile({f.a, ListRow(f.b).Key("C")});
         },
         deleteRefused.c_str()},
        {"import replaces the new list", Act::Import, [](Folder& f) { return ListFile({f.x}); },
         [](Folder& f) { return ListFile({f.b}); }, nullptr},
    };
    for (const Case& c : cases) {
        for (const bool settledInside : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (settledInside ? ", loaded while open" : ", found at OK"));
            Folder f;
            App& app = f.app;
            app.Start(ListFile({f.a, f.b}));
            app.main->SG1.Row = 2;
            const std::string outside = c.outside(f);
            const auto changeOutside = [&] {
                f.Outside(outside);
                if (settledInside) f.Notified();
            };
            switch (c.act) {
                case Act::Add:
                    app.fake.gui.modalScript[app.editor.get()] = [&] {
                        changeOutside();
                        app.Type("New", f.exeA);
                        app.editor->BitBtn1Click();
                    };
                    app.main->AdvToolBarButton1Click();
                    break;
                case Act::Edit:
                    app.fake.gui.modalScript[app.editor.get()] = [&] {
                        changeOutside();
                        app.editor->EParameters.Text = "-edited";
                        app.editor->BitBtn1Click();
                    };
                    app.main->SG1DblClick();
                    break;
                case Act::Delete:
                    app.fake.gui.onBox = [&](const test::Box& box) {
                        if (box.caption == "Delete" && box.flags != (mb::Ok | mb::IconError)) changeOutside();
                    };
                    app.main->GDeleteClick();
                    break;
                case Act::Import:
                    app.dir.Write("in.list", ListFile({f.b}));
                    app.fake.gui.openAnswers = {app.dir.Path("in.list")};
                    app.fake.gui.modalScript[app.options.get()] = [&] {
                        changeOutside();
                        app.options->Button2Click();
                    };
                    app.main->AdvToolBarMenuButton1Click();
                    break;
            }
            EXPECT_EQ(app.List(), c.expected(f));
            const bool asked = c.act == Act::Delete;
            if (c.refusal != nullptr) {
                ASSERT_EQ(app.fake.gui.boxes.size(), asked ? 2u : 1u);
                EXPECT_EQ(app.fake.gui.boxes.back().text, c.refusal);
                EXPECT_EQ(app.fake.gui.boxes.back().flags, mb::Ok | mb::IconError);
                EXPECT_EQ(app.fake.gui.boxes.back().caption, asked ? "Delete" : "Error");
            } else {
                EXPECT_EQ(app.fake.gui.boxes.size(), asked ? 1u : 0u);
            }
            // The table is the list on disk, and the dialog is done with.
            app.fake.gui.boxes.clear();
            f.Notified();
            EXPECT_TRUE(app.fake.gui.boxes.empty());
            const std::string onDisk = app.List();
            EXPECT_EQ(app.fake.icons.live.size(), static_cast<size_t>(app.Table().RowCount() - 1));
            EXPECT_EQ(ListBytes(app.Table()), onDisk);
            if (c.act == Act::Add || c.act == Act::Edit) {
                EXPECT_EQ(app.fake.gui.closed, std::vector<Form*>{app.editor.get()});
            }
            EXPECT_GE(app.main->List.Icons().Count(), app.Table().RowCount() - 1);
        }
    }
}

TEST(ListReload, TheWatchedFolderIsTheListsAndARootKeepsItsSeparator) {
    const struct {
        std::string folder;
        char sep;
        std::string watched;
    } cases[] = {{"/home/me/keyvane", '/', "/home/me/keyvane"},
                 {"", '/', "/"},
                 {"C:\\Tools", '\\', "C:\\Tools"},
                 {"C:", '\\', "C:\\"}};
    for (const auto& c : cases) {
        App app;
        app.ctx.app.Folder = c.folder;
        app.ctx.app.Sep = c.sep;
        app.Start();
        EXPECT_EQ(app.main->List.Folder(), c.watched) << c.folder;
    }
}

TEST(ListReload, AnExportOverTheListFileKeepsWhatWasChangedOutside) {
    Folder f;
    f.app.Start(ListFile({f.a}));
    f.Outside(ListFile({f.a, f.x}));  // not yet noticed
    f.app.fake.gui.saveAnswers = {f.app.main->List.Path()};
    f.app.options->Button1Click();
    EXPECT_EQ(f.app.List(), ListFile({f.a, f.x}));
    EXPECT_EQ(f.Names(), (Names{"A", "X"}));
}

}  // namespace
}  // namespace keyvane
