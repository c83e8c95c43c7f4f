// The list file changed by another program while the windows are open: loaded again once
// the writes settle, and never written over unread.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "app_fixture.h"
#include "store/list_writer.h"
#include "store/shortcut_list.h"
#include "watcher/keys.h"

namespace keyvane {
namespace {

using test::App;
using test::ErrorOf;
using test::kBom;
using test::ListFile;
using test::ListRow;
using Outcome = ShortcutList::Reloaded::Outcome;

// A program folder with three programs to point shortcuts at, and their rows.
struct Folder {
    // Each Folder starts a fresh App whose folder gets three program files. Rows a, b and x point
    // at them, with flags 0010 and the keys A, B and X.
    App app;
    std::string exeA = app.dir.Write("a.exe", "a"), exeB = app.dir.Write("b.exe", "b"),
                exeX = app.dir.Write("x.exe", "x");
    ListRow a = ListRow("A", exeA).Flags("0010").Key("A");
    ListRow b = ListRow("B", exeB).Flags("0010").Key("B");
    ListRow x = ListRow("X", exeX).Flags("0010").Key("X");

    // Another program writes the list: in place, or beside it and renamed over it as
    // editors do.
    void Outside(const std::string& bytes, bool rename = false) {
        // The rename case writes shortcut.list~ first and moves it over the list, so the path gets
        // a new file rather than new bytes in the old one.
        if (!rename) {
            app.dir.Write("shortcut.list", bytes);
            return;
        }
        app.dir.Write("shortcut.list~", bytes);
        std::filesystem::rename(app.dir.Path("shortcut.list~"), app.dir.Path("shortcut.list"));
    }
    // The platform's notification, then the end of the wait.
    void Notified() {
        // The tests call the timer's handler at once, so no real time passes between a
        // notification and the end of its wait.
        app.main->FolderWatch1Change();
        app.main->Timer2Timer();
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        // The loop starts at row 1, the row that holds the first shortcut elsewhere in these
        // tests.
        for (int r = 1; r < app.Table().RowCount(); ++r) names.push_back(app.Table().Visible(col::Name, r));
        return names;
    }
};

using Names = std::vector<std::string>;

TEST(ShortcutList, AReloadTellsWhatItFoundAndTheOwnerHearsOfEveryLoad) {
    test::TempDir dir;
    test::FaultyFileOps files;
    test::FakeIcons icons;
    test::FakeLocale locale;
    int loads = 0;
    // The closing lambda counts the owner's calls; only a reload that actually replaces the table
    // may raise `loads`.
    ShortcutList list(files, icons, locale, dir.Path(), test::kSep, [&] { ++loads; });
    EXPECT_EQ(list.Path(), dir.Path("shortcut.list"));
    list.Load();
    EXPECT_EQ(list.Reload().outcome, Outcome::Missing);
    EXPECT_EQ(loads, 0);

    list.Save();
    // The version of the list's own save is remembered, so its own write reads as Unchanged.
    EXPECT_EQ(list.Reload().outcome, Outcome::Unchanged) << "its own save";

    dir.Write("shortcut.list", ListFile({ListRow("A", dir.Path("a.exe"))}));
    EXPECT_EQ(list.Reload().outcome, Outcome::Loaded);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(list.Table().Visible(col::Name, 1), "A");
    EXPECT_EQ(list.Icons().Count(), 1);
    EXPECT_EQ(list.Reload().outcome, Outcome::Unchanged);

    dir.Write("shortcut.list", kBom);
    // The failed reload reports the load error and the version of the bytes it saw, and it keeps
    // the old table.
    const ShortcutList::Reloaded failed = list.Reload();
    EXPECT_EQ(failed.outcome, Outcome::Failed);
    EXPECT_EQ(failed.error, "File is empty");
    EXPECT_EQ(failed.version, ListVersion::Of(kBom));
    EXPECT_EQ(list.Table().Visible(col::Name, 1), "A");
    EXPECT_EQ(loads, 1);

    std::filesystem::remove(list.Path());
    EXPECT_EQ(list.Reload().outcome, Outcome::Missing);
}

TEST(ListReload, AChangeIsLoadedWhenTheWaitEndsAndItsShortcutsWork) {
    // Each pass runs once with a write in place and once with a rename over the list.
    for (const bool rename : {false, true}) {
        Folder f;
        f.app.Start(ListFile({f.a, f.b, f.a}));
        // Row 3 is selected, and the reloaded list has a single row, so the selection must come
        // back to row 1.
        f.app.main->SG1.Row = 3;
        f.Outside(ListFile({f.x}), rename);
        // A notification only starts Timer2; the table keeps the old rows until the wait ends.
        f.app.main->FolderWatch1Change();
        EXPECT_TRUE(f.app.main->Timer2.Enabled);
        EXPECT_EQ(f.Names(), (Names{"A", "B", "A"})) << "loaded before the writes settled";
        const auto starts = f.app.main->Timer2.Starts;
        // A second notification starts the wait again, so a burst of writes is read once, after
        // the last of them.
        f.app.main->FolderWatch1Change();  // every change waits anew
        EXPECT_GT(f.app.main->Timer2.Starts, starts);

        // Ending the wait loads X alone, stops the timer and frees the icons of the old rows.
        f.app.main->Timer2Timer();
        EXPECT_FALSE(f.app.main->Timer2.Enabled);
        EXPECT_EQ(f.Names(), Names{"X"}) << rename;
        EXPECT_EQ(f.app.main->SG1.Row, 1);
        ASSERT_EQ(f.app.main->List.Icons().Count(), 1);
        EXPECT_EQ(f.app.fake.icons.fileOf[f.app.main->List.Icons().At(0).Icon()], f.exeX);
        EXPECT_EQ(f.app.fake.icons.live.size(), 1u) << "the old rows' icons are freed";
        // Left Control with X on the next Tick must launch exeX, which shows that the hot keys
        // come from the reloaded list.
        f.app.fake.keys.down = {vk::LControl, 'X'};
        f.app.main->Tick();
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
    // These snapshots would change if any of the three notifications below reloaded the table or
    // fetched icons anew.
    const auto revision = f.app.Table().Revision();
    const int fetches = f.app.fake.icons.fetches;
    // The list's own saves, a file written beside it, and the list's removal each notify the
    // folder watch.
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
    // The removed list comes back from the table, both rows in order with their flags and keys.
    EXPECT_EQ(f.app.List(), ListFile({ListRow("New", f.exeB).Flags("0010").Key("B"),
                                      ListRow("Later", f.exeA).Flags("0010").Key("L")}));
}

TEST(ListReload, AListThatDoesNotLoadIsReportedOnceAndTheTableKept) {
    Folder f;
    f.app.Start(ListFile({f.a}));
    // The report names the list's path and the load error, and says the table is kept.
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
    // Ending that wait, and one more notification, both find the bytes already reported, so one
    // box stays the only box.
    ASSERT_EQ(f.app.fake.gui.boxes.size(), 1u);
    EXPECT_EQ(f.app.fake.gui.boxes[0].text, told);
    EXPECT_EQ(f.app.fake.gui.boxes[0].caption, "keyvane");
    EXPECT_EQ(f.app.fake.gui.boxes[0].flags, mb::IconError);
    EXPECT_EQ(f.Names(), Names{"A"});

    // Nothing is saved over it: it is a version of the list that could not be read.
    f.app.Type("New", f.exeB);
    f.app.editor->AddMode = true;
    // The editor's save is refused with the load error, the file keeps only its byte-order mark,
    // and the editor stays open.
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
    // After a good load, the same broken bytes count as a new change, so a second box appears.
    EXPECT_EQ(f.app.fake.gui.boxes.size(), 2u);
}

TEST(ListReload, ASlowWriterIsReadOnlyOnceItIsDone) {
    Folder f;
    f.app.Start(ListFile({f.a}));
    const std::string whole = ListFile({f.x, f.b});
    // While `writing` is set, the fake says the file is being written, so each end of the wait
    // waits again.
    f.app.fake.files.writing = true;  // the writer holds the file open between its pieces
    // The writer's pieces are 3 bytes, then half of the list, then all of it; none of them is
    // loaded while the file is held.
    for (const size_t piece : {size_t{3}, whole.size() / 2, whole.size()}) {
        f.Outside(whole.substr(0, piece));
        f.Notified();
        EXPECT_TRUE(f.app.main->Timer2.Enabled) << piece;
        EXPECT_EQ(f.Names(), Names{"A"}) << piece;
    }
    // A save now would write over what the writer is writing: refused.
    f.app.Type("New", f.exeB);
    f.app.editor->AddMode = true;
    // A save while the writer holds the file is refused, and the file keeps the writer's bytes.
    EXPECT_NE(ErrorOf([&] { f.app.editor->BitBtn1Click(); }).find("is being written by another program"),
              std::string::npos);
    EXPECT_EQ(f.app.List(), whole);
    f.app.fake.files.writing = false;
    // Once the writer lets go, the next end of the wait loads X and B and shows no box.
    f.app.main->Timer2Timer();
    EXPECT_FALSE(f.app.main->Timer2.Enabled);
    EXPECT_EQ(f.Names(), (Names{"X", "B"}));
    EXPECT_TRUE(f.app.fake.gui.boxes.empty());

    // A writer that never lets go delays the load, but does not stop it.
    f.app.fake.files.writing = true;
    f.Outside(ListFile({f.a}));
    f.Notified();
    int waits = 0;
    // The loop stops after at most 1000 ends of the wait. More than one means the load was
    // delayed, yet it happened while `writing` stayed set.
    while (f.app.main->Timer2.Enabled && waits < 1000) {
        f.app.main->Timer2Timer();
        ++waits;
    }
    EXPECT_GT(waits, 1);
    EXPECT_EQ(f.Names(), Names{"A"});
}

// A change on disk while the editor, the delete question or the options are open; the
// wait ends inside the dialog, or has not yet ended when OK is pressed; or the change comes
// after the check before the save, while the new file is written and flushed.
TEST(ListReload, ChangesWhileADialogIsOpenAreKeptAndItsSaveAppliesToThem) {
    enum class Act { Add, Edit, Delete, Import };
    // Each case pairs an action on row B with the list another program writes and the list
    // expected on disk afterwards.
    struct Case {
        const char* what;
        Act act;
        std::function<std::string(Folder&)> outside;   // the list another program writes
        std::function<std::string(Folder&)> expected;  // the list on disk afterwards
        const char* refusal;                           // the message, when the save must not happen
    };
    // A refused edit is told in a box captioned Error; a refused delete uses the Delete caption of
    // its question.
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
             // B moved from the second row to the third, and the edit still lands on it there.
             return ListFile({f.x, f.a, f.b});
         },
         [](Folder& f) {
             return ListFile({f.x, f.a, ListRow(f.b).Params("-edited")});
         },
         nullptr},
        {"edit of a row changed outside", Act::Edit,
         [](Folder& f) {
             // B's parameters changed outside, so the edited row no longer matches and the save is
             // refused, leaving the outside version.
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
             // When two rows equal B, the edit is refused as well.
             return ListFile({f.b, f.a, f.b});
         },
         [](Folder& f) {
             return ListFile({f.b, f.a, f.b});
         },
         editRefused.c_str()},
        {"delete of a row that moved", Act::Delete,
         [](Folder& f) {
             // The delete removes B from its new place at the end of the list.
             return ListFile({f.x, f.a, f.b});
         },
         [](Folder& f) {
             return ListFile({f.x, f.a});
         },
         nullptr},
        {"delete of a row changed outside", Act::Delete,
         [](Folder& f) {
             // B changed its key outside, so the delete is refused.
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
        // The three timings: the change is loaded while the dialog is open, it is on disk but
        // unloaded at OK, or afterWrite makes it once the save's new file is written.
        for (const char* when : {"loaded while open", "found at OK", "written just before the rename"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + when);
            const bool settledInside = when == std::string("loaded while open");
            const bool beforeRename = when == std::string("written just before the rename");
            Folder f;
            App& app = f.app;
            app.Start(ListFile({f.a, f.b}));
            // Row 2 is B, so Edit and Delete act on B.
            app.main->SG1.Row = 2;
            const std::string outside = c.outside(f);
            // In the timing before the rename, changeOutside does nothing, because afterWrite
            // makes the change.
            const auto changeOutside = [&] {
                if (beforeRename) return;
                f.Outside(outside);
                if (settledInside) f.Notified();
            };
            bool written = false;
            app.fake.files.afterWrite = [&] {
                // std::exchange lets only the first write trigger the outside change, so the
                // save's next attempt can finish.
                if (beforeRename && !std::exchange(written, true)) f.Outside(outside);
            };
            switch (c.act) {
                case Act::Add:
                    // The script runs while the editor is shown: it makes the change, types a new
                    // row and presses OK.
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
                        // The change is made at the delete's question; a refusal box shares the
                        // caption but has the Ok|IconError flags, so it is skipped.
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
            // In every timing the file ends as the case expects: the dialog's change applied to
            // the outside list, or the outside list alone when refused.
            EXPECT_EQ(app.List(), c.expected(f));
            const bool asked = c.act == Act::Delete;
            if (c.refusal != nullptr) {
                // Delete asks its question first, so its refusal is the second box.
                ASSERT_EQ(app.fake.gui.boxes.size(), asked ? 2u : 1u);
                EXPECT_EQ(app.fake.gui.boxes.back().text, c.refusal);
                EXPECT_EQ(app.fake.gui.boxes.back().flags, mb::Ok | mb::IconError);
                EXPECT_EQ(app.fake.gui.boxes.back().caption, asked ? "Delete" : "Error");
            } else {
                EXPECT_EQ(app.fake.gui.boxes.size(), asked ? 1u : 0u);
            }
            // The table is the list on disk, and the dialog is done with.
            app.fake.gui.boxes.clear();
            // One more notification must show nothing. After it the icons, the table and the file
            // all agree.
            f.Notified();
            EXPECT_TRUE(app.fake.gui.boxes.empty());
            const std::string onDisk = app.List();
            // One live icon for each shortcut row.
            EXPECT_EQ(app.fake.icons.live.size(), static_cast<size_t>(app.Table().RowCount() - 1));
            EXPECT_EQ(ListBytes(app.Table()), onDisk);
            if (c.act == Act::Add || c.act == Act::Edit) {
                // Add and Edit close the editor, whether the save went through or was refused for
                // a changed row.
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
        // The folder and separator are set before Start, which builds the list from them.
        app.Start();
        EXPECT_EQ(app.main->List.Folder(), c.watched) << c.folder;
    }
}

TEST(ListReload, AnExportOverTheListFileKeepsWhatWasChangedOutside) {
    for (const bool beforeRename : {false, true}) {
        Folder f;
        f.app.Start(ListFile({f.a}));
        if (beforeRename) {
            // afterWrite clears itself after the first write, so the export's next attempt goes
            // through.
            f.app.fake.files.afterWrite = [&] {
                f.Outside(ListFile({f.a, f.x})), f.app.fake.files.afterWrite = nullptr;
            };
        } else {
            f.Outside(ListFile({f.a, f.x}));  // not yet noticed
        }
        f.app.fake.gui.saveAnswers = {f.app.main->List.Path()};
        // The export's target is the list file itself, so the change from outside must end up in
        // both the file and the table.
        f.app.options->Button1Click();
        EXPECT_EQ(f.app.List(), ListFile({f.a, f.x})) << beforeRename;
        EXPECT_EQ(f.Names(), (Names{"A", "X"}));
    }
}

TEST(ListSave, AProgramThatNeverStopsRewritingTheListIsNotRacedForEver) {
    Folder f;
    f.app.Start(ListFile({f.a}));
    int writes = 0;
    std::string last;
    // Every write of the save's new file is followed by a new outside version with a rising
    // parameter, so each attempt finds the list changed.
    f.app.fake.files.afterWrite = [&] {
        last = ListFile({f.a, ListRow(f.x).Params(std::to_string(++writes))});
        f.Outside(last);
    };
    f.app.Type("New", f.exeB);
    f.app.editor->AddMode = true;
    // After its attempts fail, the save gives up with this error and leaves the last outside
    // version on disk.
    EXPECT_EQ(ErrorOf([&] { f.app.editor->BitBtn1Click(); }),
              "The list file \"" + f.app.main->List.Path() +
                  "\" keeps being changed by another program. Nothing was saved; try again when it is done");
    EXPECT_EQ(f.app.List(), last);
    // Four names, the list and the three programs, so no new file is left behind.
    EXPECT_EQ(f.app.dir.Names().size(), 4u);
}

// Import is the user replacing the list on purpose: a list on disk that does not load is
// kept beside, renamed, and the user is told where it went.
TEST(ListImport, AListThatDoesNotLoadIsKeptBesideAndReplaced) {
    // Two different unloadable contents, each reported as an empty file.
    for (const std::string& broken : {kBom, std::string("\xFF\xFE")}) {
        Folder f;
        f.app.Start(ListFile({f.a}));
        f.Outside(broken);
        f.Notified();  // reported once, as always
        ASSERT_EQ(f.app.fake.gui.boxes.size(), 1u);
        const std::string imported = f.app.dir.Write("in.list", ListFile({f.x, f.b}));
        f.app.fake.gui.openAnswers = {imported};
        f.app.options->Button2Click();
        EXPECT_EQ(f.app.List(), ListFile({f.x, f.b}));
        EXPECT_EQ(f.Names(), (Names{"X", "B"}));
        std::string kept;
        for (const std::string& name : f.app.dir.Names()) {
            // The kept file is named after the list, plus .broken- and a stamp.
            if (name.starts_with("shortcut.list.broken-")) kept = name;
        }
        ASSERT_FALSE(kept.empty()) << "the broken list was not kept";
        // shortcut.list.broken-YYYYMMDD-HHMMSS
        EXPECT_EQ(kept.size(), std::string("shortcut.list.broken-20260101-120000").size()) << kept;
        EXPECT_EQ(f.app.dir.Read(kept), broken);
        ASSERT_EQ(f.app.fake.gui.boxes.size(), 2u);
        const test::Box& told = f.app.fake.gui.boxes[1];
        EXPECT_EQ(told.text, "The list file \"" + f.app.main->List.Path() +
                                 "\" could not be loaded (File is empty). It was kept as \"" + f.app.dir.Path(kept) +
                                 "\", and the imported shortcuts took its place.");
        // The box is a warning, not an error: the import went through.
        EXPECT_EQ(told.flags, mb::Ok | mb::IconWarning);

        // A second import in the same second keeps nothing: the list loads now.
        f.app.fake.gui.openAnswers = {imported};
        // The list now loads, so a second import moves nothing aside and shows no further box.
        f.app.options->Button2Click();
        EXPECT_EQ(f.app.fake.gui.boxes.size(), 2u);
    }
}

TEST(ListImport, AnImportThatDoesNotLoadItselfMovesNothing) {
    Folder f;
    f.app.Start(ListFile({f.a}));
    f.Outside(kBom);
    const std::string bad = f.app.dir.Write("in.list", kBom);
    f.app.fake.gui.openAnswers = {bad};
    // The import fails on its own bytes before anything on disk is touched: the broken list stays,
    // and no kept copy appears.
    EXPECT_EQ(ErrorOf([&] { f.app.options->Button2Click(); }), "File is empty");
    EXPECT_EQ(f.app.List(), kBom);
    EXPECT_EQ(f.app.dir.Names().size(), 5u);  // the list, the import and three programs
}

// Whoever can change the list chooses what Keyvane starts: a box for each path and reason,
// once in a run, at start and after every read of the list, and a line in the tooltip; the
// program carries on. A list shared on purpose is not checked.
TEST(ListRights, OthersWhoMayChangeTheListAreToldOncePerPathAndReason) {
    using Kind = RightsFinding::Kind;
    Folder f;
    const std::string list = f.app.dir.Path("shortcut.list");
    const RightsFinding group{Kind::Folder, f.app.dir.Path(), "the group \"staff\"", false};
    const RightsFinding others{Kind::File, list, "all other users", false};
    // The fake reports these findings for the list's path: a group may change the folder, and all
    // other users may change the file.
    f.app.fake.files.others[list] = {group, others};
    f.app.Start(ListFile({f.a}));
    // At start, one box for each finding, in the order reported.
    ASSERT_EQ(f.app.fake.gui.boxes.size(), 2u);
    RightsWarnings texts(test::kSep == '\\');
    EXPECT_EQ(f.app.fake.gui.boxes[0].text, texts.Text(group));
    EXPECT_EQ(f.app.fake.gui.boxes[1].text, texts.Text(others));
    for (const test::Box& box : f.app.fake.gui.boxes) {
        EXPECT_EQ(box.caption, "Keyvane");
        EXPECT_EQ(box.flags, mb::Ok | mb::IconWarning);
    }
    // The tooltip gains a warning line while findings stand.
    EXPECT_EQ(f.app.main->TrayIcon1.Hint, "Keyvane\nWarning: others can change what Keyvane starts");
    EXPECT_EQ(f.Names(), Names{"A"});

    // Read again: after a change outside, and before a save. Only what is new is told.
    f.Outside(ListFile({f.x}));
    f.Notified();
    // The read after an outside change and the read before this save find the same two findings,
    // so no box is added.
    f.app.Add("New", f.exeB);
    EXPECT_EQ(f.app.fake.gui.boxes.size(), 2u);
    const RightsFinding owner{Kind::Owner, list, "the user \"bob\"", false};
    // The new owner finding is the only one told at the next read.
    f.app.fake.files.others[list].push_back(owner);
    f.Outside(ListFile({f.a}));
    f.Notified();
    ASSERT_EQ(f.app.fake.gui.boxes.size(), 3u);
    EXPECT_EQ(f.app.fake.gui.boxes[2].text, texts.Text(owner));
    EXPECT_EQ(f.Names(), Names{"A"});
    EXPECT_EQ(f.app.fake.files.rightsChecksUnread, 0);

    Folder shared;
    // With SharedList set, nothing is checked: no box, no rights checks and a plain tooltip.
    shared.app.ctx.app.SharedList = true;
    shared.app.fake.files.others[shared.app.dir.Path("shortcut.list")] = {others};
    shared.app.Start(ListFile({shared.a}));
    EXPECT_TRUE(shared.app.fake.gui.boxes.empty());
    EXPECT_EQ(shared.app.fake.files.rightsChecks, 0);
    EXPECT_EQ(shared.app.main->TrayIcon1.Hint, "Keyvane");
}

// A save whose new file could not keep the list's owner or group says whose access changed, in
// a box, after the list is saved; also for a list shared on purpose, where that matters most.
TEST(ListRights, ASaveThatChangedSomeonesAccessSaysWhose) {
    for (const bool shared : {false, true}) {
        Folder f;
        f.app.ctx.app.SharedList = shared;
        f.app.Start(ListFile({f.a}));
        f.app.Add("New", f.exeB);  // kept everything: nothing to say
        EXPECT_TRUE(f.app.fake.gui.boxes.empty());
        // The fake's save reports this text, shown as a warning after the delete's question, while
        // the delete is still saved.
        f.app.fake.files.accessChanged = "The file was saved, but the user \"bob\" no longer owns it.";
        f.app.main->GDeleteClick();  // asked first; Yes
        ASSERT_EQ(f.app.fake.gui.boxes.size(), 2u) << shared;
        EXPECT_EQ(f.app.fake.gui.boxes[1].text, f.app.fake.files.accessChanged);
        EXPECT_EQ(f.app.fake.gui.boxes[1].flags, mb::Ok | mb::IconWarning);
        EXPECT_EQ(f.Names(), Names{"New"});
        EXPECT_EQ(f.app.List().find("\"A<"), std::string::npos) << "the delete was not saved";
    }
}

TEST(ListRights, TheTextNamesThePathTheReasonWhatItMeansAndTheFix) {
    using Kind = RightsFinding::Kind;
    const char* meaning = "Whoever can change this list chooses which programs Keyvane starts for you.";
    // Each case lists pieces that the text must contain for one finding and platform.
    const struct {
        RightsFinding finding;
        bool windows;
        std::vector<std::string> says;
    } cases[] = {
        {{Kind::File, "/home/ann/kv/shortcut.list", "all other users", false},
         false,
         {"The list file \"/home/ann/kv/shortcut.list\" can be changed by all other users.", meaning,
          "chmod go-w \"/home/ann/kv/shortcut.list\"", "KEYVANE_SHARED_LIST=1"}},
        {{Kind::Folder, "/home/ann", "the group \"staff\"", false},
         false,
         {"Files in the folder \"/home/ann\" can be added, renamed or deleted by the group \"staff\".", meaning,
          "chmod go-w \"/home/ann\""}},
        {{Kind::Owner, "/srv/kv", "the user \"bob\"", false},
         false,
         {"\"/srv/kv\" belongs to the user \"bob\".", "chown"}},
        {{Kind::File, "/media/ann/STICK/shortcut.list", "all other users", true},
         false,
         {"mounted", "fmask=0077,dmask=0077"}},
        {{Kind::Folder, "C:\\Tools\\Keyvane", "BUILTIN\\Users", false},
         true,
         {"Files in the folder \"C:\\Tools\\Keyvane\" can be added, renamed or deleted by BUILTIN\\Users.", meaning,
          "Security tab", "%LOCALAPPDATA%\\Programs"}},
        {{Kind::ProgramFolder, "C:\\Tools\\Keyvane", "Everyone", false},
         true,
         {"Files can be added to the folder \"C:\\Tools\\Keyvane\", which holds Keyvane, by Everyone.",
          "A library placed there runs inside Keyvane", "Security tab"}},
    };
    for (const auto& c : cases) {
        const std::string text = RightsWarnings(c.windows).Text(c.finding);
        for (const std::string& part : c.says) EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        // The fix for the other platform must not appear: Windows texts name no chmod, and the
        // others name no Security tab.
        EXPECT_EQ(text.find(c.windows ? "chmod" : "Security tab"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace keyvane
