/*
 * Tests of the windows through the App fixture: the main window's loading and tick duties, the
 * tray, the shortcut editor, delete, options with autostart, import and export, and About. Each
 * test starts an App, with list text built from kBom and Line where needed, and calls handlers as
 * the GUI would. It then checks the table, the icon list and the list file on disk, and what the
 * fake GUI, shell, icons and autostart recorded. A modal dialog runs the script stored for it in
 * modalScript, so actions inside a dialog happen during the call that opens it.
 */
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "store/error.h"
#include "watcher/keys.h"

namespace keyvane {
namespace {

using test::App;
using test::ErrorOf;
using test::kBom;
using test::kS;
using test::Line;

// One ordinary row with flags "1010" and key N, shown as "Shift-Ctrl-N". Tests that need a plain
// shortcut share it.
const std::string kNotepadLine = Line("Editor", "np", "1010", "N", "Shift-Ctrl-N");

// The first six header cells carry captions with the suffix kS, and column 6 has none. The table
// is the header plus one empty row with no picture, and the list path lies beside the program. A
// tick disables Edit and Delete because row 1 is empty.
TEST(MainWindow, WithoutAListShowsTheHeaderAndOneEmptyRow) {
    App app;
    app.Start();
    const char* captions[] = {"Icon", "Shortcut", "Description", "Filename", "Parameters", "Startup"};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(app.Table().Cell(c, 0), captions[c] + kS);
    EXPECT_EQ(app.Table().Cell(6, 0), "");
    EXPECT_EQ(app.Table().RowCount(), 2);
    EXPECT_EQ(app.main->List.Icons().Count(), 0);
    EXPECT_EQ(app.Table().PictureAt(1), nullptr);
    EXPECT_EQ(app.main->List.Path(), app.dir.Path("shortcut.list"));
    app.main->Tick();
    EXPECT_FALSE(app.main->GEdit.Enabled);
    EXPECT_FALSE(app.main->GDelete.Enabled);
    EXPECT_TRUE(app.dir.Names().empty());  // no change, no list file
}

// A row whose file is gone still loads. It gets an icon entry with handle 0, so entries stay one
// per row and in row order.
TEST(MainWindow, LoadsTheListAndGivesEveryRowItsIcon) {
    App app;
    const std::string exe = app.dir.Write("tool.exe", "x");
    app.Start(kBom + Line("One", exe, "0010", "A", "Ctrl-A") + Line("Two", "gone.exe", "0010", "B", "Ctrl-B"));
    EXPECT_EQ(app.Table().RowCount(), 3);
    EXPECT_EQ(app.Table().Visible(col::Name, 2), "Two");
    EXPECT_EQ(app.main->List.Icons().Count(), 2);
    EXPECT_NE(app.main->List.Icons().At(0).Icon(), 0u);
    EXPECT_EQ(app.main->List.Icons().At(1).Icon(), 0u);  // no icon for a file that is gone; the row stays
}

// The error escapes Start with no full stop; only the error box adds one.
TEST(MainWindow, AListHoldingOnlyAMarkStopsConstruction) {
    App app;
    EXPECT_EQ(ErrorOf([&] { app.Start(kBom); }), "File is empty");
}

// The empty row made by EmptyRowLine disables both buttons. Going back to row 1 enables them
// again, which shows each tick recomputes them from the selected row.
TEST(MainWindow, EditAndDeleteFollowTheSelectedRowOnEveryTick) {
    App app;
    app.Start(kBom + kNotepadLine + test::EmptyRowLine());
    const struct {
        int row;
        bool enabled;
    } cases[] = {{1, true}, {2, false}, {1, true}};
    for (const auto& c : cases) {
        app.main->SG1.Row = c.row;
        app.main->Tick();
        EXPECT_EQ(app.main->GEdit.Enabled, c.enabled) << c.row;
        EXPECT_EQ(app.main->GDelete.Enabled, c.enabled) << c.row;
    }
}

// Two ticks per case show the first tick's duty is not repeated: at most one hide and one About.
// Only a single argument equal to "/auto", in any case, hides the window, and no argument at all
// opens About. A longer word, a missing slash, an extra argument or a path word does neither.
TEST(Tick, StartupDutiesDependOnTheArguments) {
    const struct {
        std::vector<std::string> args;
        bool hidden, about;
    } cases[] = {
        {{"/auto"}, true, false}, {{"/AUTO"}, true, false},
        {{"/Auto"}, true, false}, {{"/autox"}, false, false},
        {{"auto"}, false, false}, {{"/auto", "x"}, false, false},
        {{}, false, true},        {{"Files\\keyvane.exe"}, false, false},
    };
    for (const auto& c : cases) {
        App app(c.args);
        app.Start();
        app.main->Tick();
        app.main->Tick();
        EXPECT_EQ(app.fake.gui.hidden.count(app.main.get()), c.hidden ? 1u : 0u) << testing::PrintToString(c.args);
        EXPECT_EQ(app.fake.gui.modals.size(), c.about ? 1u : 0u) << testing::PrintToString(c.args);
    }
}

// After the auto-hide, a double-click on the tray shows the window, and a later tick leaves it
// shown.
TEST(Tick, AutoHidesOnlyOnce) {
    App app({"/auto"});
    app.Start();
    app.main->Tick();
    app.main->TrayIcon1DblClick();
    app.main->Tick();
    EXPECT_EQ(app.fake.gui.hidden.count(app.main.get()), 0u);
}

// Ctrl-N is down when the first tick opens About. The script ticks inside the dialog, which
// launches once, then releases the keys. The outer tick goes on with the keys as they are then, so
// it launches nothing more. The next tick with the keys down launches again but does not open
// About again.
TEST(Tick, ShortcutsLaunchInsideTheAboutDialogOpenedByTheFirstTick) {
    App app(std::vector<std::string>{});
    app.Start(kBom + Line("Editor", "np", "0010", "N", "Ctrl-N"));
    auto& keys = app.fake.keys.down;
    keys = {vk::LControl, 'N'};
    app.fake.gui.modalScript[app.about.get()] = [&] {
        app.main->Tick();  // the timer keeps ticking inside the dialog's loop
        keys.clear();      // released before the dialog closes
    };
    app.main->Tick();
    EXPECT_EQ(app.fake.gui.modals, std::vector<Form*>{app.about.get()});
    // One launch from the nested tick; the outer tick then walks with the keys of that moment.
    EXPECT_EQ(app.fake.shell.launches.size(), 1u);
    keys = {vk::LControl, 'N'};
    app.fake.gui.modalScript.clear();
    app.main->Tick();
    EXPECT_EQ(app.fake.shell.launches.size(), 2u);
    EXPECT_EQ(app.fake.gui.modals.size(), 1u);  // About only once
}

// Row 2's flags "000y" hold a letter where a boolean belongs. Each tick walks the rows in order:
// row 1 matches key A and launches, then row 2 raises. Row 3 is never reached. onBox ticks from
// inside the open box. That gives 5 outer ticks and 1 nested tick, 6 launches of row 1, but only
// one box.
TEST(Tick, AFailingFlagIsReportedOnceWhileItRecurs) {
    App app;
    app.Start(kBom + Line("Ok", "first", "0000", "A", "A") + Line("Bad", "second", "000y", "A", "A") +
              Line("Below", "third", "0000", "A", "A"));
    app.fake.keys.down = {'A'};
    // Ticks keep coming while the box is open: none of them stacks another box.
    app.fake.gui.onBox = [&](const test::Box&) { app.main->Tick(); };
    for (int i = 0; i < 5; ++i) app.main->Tick();
    ASSERT_EQ(app.fake.gui.boxes.size(), 1u);
    EXPECT_EQ(app.fake.gui.boxes[0].text, "'y' is not a valid boolean value.");
    EXPECT_EQ(app.fake.gui.boxes[0].caption, "keyvane");
    EXPECT_EQ(app.fake.gui.boxes[0].flags, mb::IconError);
    // The row above still launches on every tick; the rows below never do.
    EXPECT_EQ(app.fake.shell.launches.size(), 6u);
    for (const auto& l : app.fake.shell.launches) EXPECT_EQ(l.file, "first");
    // A change of the table lets the same failure speak again.
    app.fake.gui.onBox = nullptr;
    // Any write changes the table, and after that the same failure may show a box again.
    app.Table().Write(col::Name, 1, "Renamed" + kS);
    app.main->Tick();
    EXPECT_EQ(app.fake.gui.boxes.size(), 2u);
}

// The first close becomes a hide, with the action set to caNone. After a double-click shows the
// window, a second close hides it again. Exactly one balloon is recorded for both closes, and only
// Exit1Click ends the program.
TEST(Tray, CloseHidesWithOneBalloonPerRunAndExitEnds) {
    App app;
    app.Start();
    CloseAction action = CloseAction::caFree;
    app.main->FormClose(action);
    EXPECT_EQ(action, CloseAction::caNone);
    EXPECT_EQ(app.fake.gui.hidden.count(app.main.get()), 1u);
    app.main->TrayIcon1DblClick();
    EXPECT_EQ(app.fake.gui.hidden.count(app.main.get()), 0u);
    app.main->FormClose(action);
    EXPECT_EQ(app.fake.gui.balloons, std::vector<std::string>{"Keyvane|Keyvane is working in the background!|1000"});
    EXPECT_FALSE(app.fake.gui.terminated);
    app.main->Exit1Click();
    EXPECT_TRUE(app.fake.gui.terminated);
}

// A single click shows the window only on a host that activates by click. A double-click shows it
// on either host.
TEST(Tray, AClickShowsTheWindowOnlyWhereTheHostActivatesTheIconByClick) {
    const struct {
        TrayHost host;
        bool shownByClick;
    } cases[] = {{TrayHost::Click, true}, {TrayHost::DoubleClick, false}};
    for (const auto& c : cases) {
        App app;
        app.Start();
        app.fake.gui.tray = c.host;
        CloseAction action;
        app.main->FormClose(action);
        app.main->TrayIcon1Click();
        EXPECT_EQ(app.fake.gui.hidden.count(app.main.get()), c.shownByClick ? 0u : 1u) << static_cast<int>(c.host);
        app.main->TrayIcon1DblClick();
        EXPECT_EQ(app.fake.gui.hidden.count(app.main.get()), 0u) << "a double-click always shows it";
    }
}

// With no tray nothing could bring a hidden window back or end the program: a close and
// "/auto" minimise instead, no notice points to a tray, and Exit stands on the toolbar.
TEST(Tray, WithoutATrayTheWindowIsMinimisedAndExitIsOnTheToolbar) {
    // Exit is hidden while a tray exists and appears when the host reports none. "/auto" then
    // minimises instead of hiding, though AutoHidden is still set. A close also minimises, keeps
    // caNone, and shows no balloon, so BalloonShown stays false.
    App app({"/auto"});
    app.Start();
    EXPECT_FALSE(app.main->GExit.Visible);
    app.fake.gui.tray = TrayHost::Absent;
    app.main->TrayIcon1HostChange();
    EXPECT_TRUE(app.main->GExit.Visible);
    app.main->Tick();
    EXPECT_EQ(app.fake.gui.minimized.count(app.main.get()), 1u);
    EXPECT_EQ(app.fake.gui.hidden.count(app.main.get()), 0u);
    EXPECT_TRUE(app.main->AutoHidden);
    app.fake.gui.minimized.clear();  // the user brings it back from the taskbar
    CloseAction action = CloseAction::caFree;
    app.main->FormClose(action);
    EXPECT_EQ(action, CloseAction::caNone);
    EXPECT_EQ(app.fake.gui.minimized.count(app.main.get()), 1u);
    EXPECT_EQ(app.fake.gui.hidden.count(app.main.get()), 0u);
    EXPECT_TRUE(app.fake.gui.balloons.empty());
    EXPECT_FALSE(app.main->BalloonShown);
}

TEST(Tray, ATrayThatComesTakesOverAndOneThatGoesLeavesTheWindowOnTheTaskbar) {
    App app({"/auto"});
    app.Start();
    auto& gui = app.fake.gui;
    TFMain* main = app.main.get();
    gui.tray = TrayHost::Absent;
    app.main->TrayIcon1HostChange();
    app.main->Tick();  // minimised for want of a tray
    gui.tray = TrayHost::Click;
    app.main->TrayIcon1HostChange();
    // A tray that appears while the window is minimised for want of one takes it over. The window
    // becomes hidden, is no longer minimised, and Exit leaves the toolbar. The first close into
    // this tray shows the balloon.
    EXPECT_EQ(gui.hidden.count(main), 1u) << "still minimised when the tray came: into the tray";
    EXPECT_EQ(gui.minimized.count(main), 0u) << "the tray must bring it back onto the screen";
    EXPECT_FALSE(app.main->GExit.Visible);
    app.main->TrayIcon1Click();
    EXPECT_EQ(gui.hidden.count(main), 0u);
    CloseAction action;
    app.main->FormClose(action);
    EXPECT_EQ(gui.hidden.count(main), 1u);
    EXPECT_EQ(gui.balloons.size(), 1u) << "the first close into a tray tells of it";

    gui.minimized.clear();
    // A tray that goes away while the window is hidden brings it back minimised on the taskbar,
    // with Exit on the toolbar again.
    gui.tray = TrayHost::Absent;  // the panel goes away while the window is hidden
    app.main->TrayIcon1HostChange();
    EXPECT_EQ(gui.hidden.count(main), 0u);
    EXPECT_EQ(gui.minimized.count(main), 1u);
    EXPECT_TRUE(app.main->GExit.Visible);

    // A tray that returns while the window is on screen leaves it shown. The next close hides it
    // without a second balloon.
    gui.minimized.clear();  // restored by the user before the tray comes back: it stays
    gui.tray = TrayHost::DoubleClick;
    app.main->TrayIcon1HostChange();
    EXPECT_EQ(gui.hidden.count(main), 0u);
    app.main->FormClose(action);
    EXPECT_EQ(gui.hidden.count(main), 1u);
    EXPECT_EQ(gui.balloons.size(), 1u);
}

// ---- the editor ----

TEST(Editor, AddFillsTheEmptyLastRowThenAppendsAndSavesEachTime) {
    // The first add fills the empty row instead of appending. The default modifiers give flags
    // "0010" and "Ctrl-N". The second add appends row 2 with its own picture. Each add saves the
    // whole list and closes the editor, and AddMode is still set afterwards.
    App app;
    app.Start();
    const std::string exe = app.dir.Write("np.exe", "x");
    app.Add("Editor", exe, "N");
    EXPECT_EQ(app.Table().RowCount(), 2);
    EXPECT_EQ(app.List(), kBom + Line("Editor", exe, "0010", "N", "Ctrl-N"));
    EXPECT_EQ(app.fake.gui.closed, std::vector<Form*>{app.editor.get()});
    app.Add("Second", exe, "F5");
    EXPECT_EQ(app.Table().RowCount(), 3);
    EXPECT_EQ(app.Table().Cell(col::Shortcut, 2), "Ctrl-F5" + kS);
    EXPECT_EQ(app.main->List.Icons().Count(), 2);
    EXPECT_EQ(app.Table().PictureAt(2), &app.main->List.Icons().At(1));
    EXPECT_TRUE(app.editor->AddMode);
}

// The eleven cells, in order: empty for the icon, then the shortcut with kS. Next come the name
// with its blanks kept and kS, the file, and the parameters as typed. Then the startup caption for
// index 1 with kS, the four flags as "1", and finally the key in the list's own case, so the typed
// "f12" is stored as "F12".
TEST(Editor, WritesTheElevenCellsAsEntered) {
    App app;
    app.Start();
    const std::string exe = app.dir.Write("np.exe", "x");
    app.Type("  spaced name ", exe, "-a \"b c\"", {true, true, true, true}, "f12");  // key list matches ignoring case
    app.editor->CStartup.ItemIndex = 1;
    app.editor->AddMode = true;
    app.editor->BitBtn1Click();
    const std::vector<std::string> expected = {"",
                                               "Shift-Alt-Ctrl-Win-F12" + kS,
                                               "  spaced name " + kS,
                                               exe,
                                               "-a \"b c\"",
                                               "Maximized" + kS,
                                               "1",
                                               "1",
                                               "1",
                                               "1",
                                               "F12"};
    for (int c = 0; c < 11; ++c) EXPECT_EQ(app.Table().Cell(c, 1), expected[static_cast<size_t>(c)]) << c;
}

// Each bad input gives exactly one error box and changes nothing. A name of only blanks counts as
// empty, and the file must exist and not be a folder. For a bad path the box's caption is the path
// itself.
TEST(Editor, RefusesBadInputAndChangesNothing) {
    App app;
    app.Start();
    std::filesystem::create_directory(app.dir.Path("folder"));
    const struct {
        std::string name, file, text, caption;
    } cases[] = {
        {"", "x", "Name cannot be empty!", "Error"},
        {" \t ", "x", "Name cannot be empty!", "Error"},
        {"n", "   ", "Filename cannot be empty!", "Error"},
        {"n", app.dir.Path("missing.exe"), "Filename is not valid! Please input existing filename!",
         app.dir.Path("missing.exe")},
        {"n", app.dir.Path("folder"), "Filename is not valid! Please input existing filename!", app.dir.Path("folder")},
    };
    // AddMode is cleared each pass, so the check after the click shows a refusal never sets it.
    for (const auto& c : cases) {
        app.fake.gui.boxes.clear();
        app.editor->AddMode = false;
        app.Type(c.name, c.file);
        app.editor->BitBtn1Click();
        ASSERT_EQ(app.fake.gui.boxes.size(), 1u) << c.text;
        EXPECT_EQ(app.fake.gui.boxes[0].text, c.text);
        EXPECT_EQ(app.fake.gui.boxes[0].caption, c.caption);
        EXPECT_EQ(app.fake.gui.boxes[0].flags, mb::IconError);
        EXPECT_FALSE(app.editor->AddMode);
    }
    EXPECT_TRUE(app.fake.gui.closed.empty());
    EXPECT_EQ(app.Table().Cell(col::Shortcut, 1), "");
    EXPECT_EQ(app.dir.Names().size(), 1u);  // only the folder: no list written
}

// Row 2's name carries markup, so the editor shows only the visible "Two!". Flags "1100" check
// Shift and Alt but not Ctrl. Adding Win and saving rewrites row 2 in place. The edit appends one
// spare picture, so there are 3 entries, while row 2 keeps entry 1 and row 1's icon is untouched.
// The next add appends row 3 onto the spare and fetches its icon for its own file.
TEST(Editor, EditFillsFromTheRowAndWritesItBackWithASparePicture) {
    App app;
    const std::string exe = app.dir.Write("np.exe", "x");
    app.Start(kBom + Line("One", exe, "0010", "a", "Ctrl-A") + Line("Two<b>!</b>", exe, "1100", "B", "x"));
    app.main->SG1.Row = 2;
    app.fake.gui.modalScript[app.editor.get()] = [&] {
        EXPECT_FALSE(app.editor->AddMode);
        EXPECT_EQ(app.editor->EName.Text, "Two!");  // markup does not survive an edit
        EXPECT_EQ(app.editor->EFileName.Text, exe);
        EXPECT_EQ(app.editor->CStartup.Text(), "Normal");
        EXPECT_TRUE(app.editor->RShift.Checked);
        EXPECT_TRUE(app.editor->RAlt.Checked);
        EXPECT_FALSE(app.editor->RCtrl.Checked);
        EXPECT_EQ(app.editor->CKey.Text(), "B");
        app.editor->RWin.Checked = true;
        app.editor->BitBtn1Click();
    };
    const IconHandle shownAbove = app.main->List.Icons().At(0).Icon();
    app.main->SG1DblClick();
    EXPECT_EQ(app.Table().RowCount(), 3);
    EXPECT_EQ(app.Table().Cell(col::Shortcut, 2), "Shift-Alt-Win-B" + kS);
    EXPECT_EQ(app.Table().Cell(col::Name, 2), "Two!" + kS);
    EXPECT_EQ(app.main->List.Icons().Count(), 3);  // one spare after an edit
    EXPECT_EQ(app.main->List.Icons().At(0).Icon(), shownAbove);
    EXPECT_EQ(app.Table().PictureAt(2), &app.main->List.Icons().At(1));
    EXPECT_TRUE(app.editor->AddMode);
    // The next add reaches the spare and shows its own icon.
    const std::string other = app.dir.Write("other.exe", "y");
    app.Add("Three", other, "C");
    EXPECT_EQ(app.Table().PictureAt(3), &app.main->List.Icons().At(2));
    EXPECT_EQ(app.fake.icons.fileOf[app.main->List.Icons().At(2).Icon()], other);
}

// "Hidden" and "Esc" are not in the editor's lists, so the editor selects nothing for them. Saving
// then writes an empty key, a startup cell of only kS, and "Ctrl-" with kS from the flags 0,0,1,0.
TEST(Editor, EditOfARowWithAnUnknownKeyOrStartupWritesThemEmpty) {
    App app;
    const std::string exe = app.dir.Write("np.exe", "x");
    app.Start(kBom + "\"\",k,n," + exe + ",,Hidden,0,0,1,0,Esc\r\n");
    app.fake.gui.modalScript[app.editor.get()] = [&] { app.editor->BitBtn1Click(); };
    app.main->SG1DblClick();
    EXPECT_EQ(app.Table().Cell(col::Key, 1), "");
    EXPECT_EQ(app.Table().Cell(col::Shortcut, 1), "Ctrl-" + kS);
    EXPECT_EQ(app.Table().Cell(col::Startup, 1), kS);
}

// The editor is filled field by field and stops at the first flag, whose empty text is not a
// boolean. The name was already overwritten with the row's empty name. The Shift box keeps the
// value set before, and no dialog opens.
TEST(Editor, EditOfTheEmptyRowFailsBeforeTheDialogOpens) {
    App app;
    app.Start();
    app.editor->RShift.Checked = false;
    app.editor->EName.Text = "typed";
    EXPECT_EQ(ErrorOf([&] { app.main->SG1DblClick(); }), "'' is not a valid boolean value");
    EXPECT_EQ(app.editor->EName.Text, "");     // filled before the failing flag
    EXPECT_FALSE(app.editor->RShift.Checked);  // not reached
    EXPECT_TRUE(app.fake.gui.modals.empty());
}

// A folder at the list path makes the save raise "Cannot create file". The editor is not closed,
// and the new row stays in the table with its name.
TEST(Editor, AFailedSaveKeepsTheDialogOpenAndTheRowInTheTable) {
    App app;
    app.Start();
    const std::string exe = app.dir.Write("np.exe", "x");
    std::filesystem::create_directory(app.dir.Path("shortcut.list"));
    app.Type("Editor", exe);
    app.editor->AddMode = true;
    EXPECT_EQ(ErrorOf([&] { app.editor->BitBtn1Click(); }).rfind("Cannot create file \"", 0), 0u);
    EXPECT_TRUE(app.fake.gui.closed.empty());
    EXPECT_EQ(app.Table().Visible(col::Name, 1), "Editor");
}

// ---- delete ----

TEST(Delete, AskesFirstAndNoChangesNothing) {
    // Answering No to the confirmation leaves the row in the table and the list file byte for byte
    // as it was.
    App app;
    app.Start(kBom + kNotepadLine);
    app.fake.gui.answers = {mb::IdNo};
    app.main->GDeleteClick();
    ASSERT_EQ(app.fake.gui.boxes.size(), 1u);
    EXPECT_EQ(app.fake.gui.boxes[0].text, "Are you sure you want to delete this shortcut?");
    EXPECT_EQ(app.fake.gui.boxes[0].caption, "Delete");
    EXPECT_EQ(app.fake.gui.boxes[0].flags, 0x34u);
    EXPECT_EQ(app.Table().RowCount(), 2);
    EXPECT_EQ(app.List(), kBom + kNotepadLine);
}

// Deleting the only shortcut empties row 1 instead of removing it and releases its picture. The
// list file becomes 37 bytes, the same size the link test sees after its only row is deleted. The
// next tick disables Edit.
TEST(Delete, TheLastShortcutLeavesTheEmptyRow) {
    App app;
    app.Start(kBom + kNotepadLine);
    app.main->GDeleteClick();
    EXPECT_EQ(app.Table().RowCount(), 2);
    EXPECT_EQ(app.Table().Cell(col::Shortcut, 1), "");
    EXPECT_EQ(app.main->List.Icons().Count(), 0);
    EXPECT_EQ(app.List().size(), 37u);
    app.main->Tick();
    EXPECT_FALSE(app.main->GEdit.Enabled);
}

// Deleting row 2 moves C up together with its own picture and saves only A and C. Editing the new
// row 2 to b's file then refetches only that row's icon, and row 1 still shows a's.
TEST(Delete, AMiddleRowGoesWithItsPictureAndLaterRowsKeepTheirs) {
    App app;
    const std::string a = app.dir.Write("a.exe", "1"), b = app.dir.Write("b.exe", "2"), c = app.dir.Write("c.exe", "3");
    app.Start(kBom + Line("A", a, "0010", "A", "A") + Line("B", b, "0010", "B", "B") + Line("C", c, "0010", "C", "C"));
    app.main->SG1.Row = 2;
    app.main->GDeleteClick();
    ASSERT_EQ(app.Table().RowCount(), 3);
    EXPECT_EQ(app.Table().Visible(col::Name, 2), "C");
    EXPECT_EQ(app.fake.icons.fileOf[app.Table().PictureAt(2)->Icon()], c);
    EXPECT_EQ(app.main->List.Icons().Count(), 2);
    EXPECT_EQ(app.List(), kBom + Line("A", a, "0010", "A", "A") + Line("C", c, "0010", "C", "C"));
    // Editing the row below afterwards changes only its own icon.
    app.main->SG1.Row = 2;
    app.fake.gui.modalScript[app.editor.get()] = [&] {
        app.editor->EFileName.Text = b;
        app.editor->BitBtn1Click();
    };
    app.main->SG1DblClick();
    EXPECT_EQ(app.fake.icons.fileOf[app.Table().PictureAt(2)->Icon()], b);
    EXPECT_EQ(app.fake.icons.fileOf[app.Table().PictureAt(1)->Icon()], a);
}

// Deleting the selected last data row moves the selection to the new last row.
TEST(Delete, TheLastRowMovesTheSelectionUp) {
    App app;
    app.Start(kBom + kNotepadLine + kNotepadLine);
    app.main->SG1.Row = 2;
    app.main->GDeleteClick();
    EXPECT_EQ(app.main->SG1.Row, 1);
}

// ---- options ----

TEST(Options, ReadsTheSettingAtCreationAndAtEveryOpening) {
    // The box is read when the options window is built and again each time the toolbar menu button
    // opens it. When the key cannot be opened, the box keeps whatever it held.
    App app;
    app.fake.autostart.values["Keyvane"] = "written by another tool";
    app.Start();
    EXPECT_TRUE(app.options->CStartWithWin.Checked);
    app.fake.autostart.values.clear();
    app.main->AdvToolBarMenuButton1Click();
    EXPECT_FALSE(app.options->CStartWithWin.Checked);
    EXPECT_EQ(app.fake.gui.modals, std::vector<Form*>{app.options.get()});
    EXPECT_EQ(app.fake.autostart.openKeys, 0) << "a read leaves the key open";
    // A key that cannot be opened leaves the box as it was.
    app.options->CStartWithWin.Checked = true;
    app.fake.autostart.canOpen = false;
    app.main->AdvToolBarMenuButton1Click();
    EXPECT_TRUE(app.options->CStartWithWin.Checked);
}

// The caption follows the trigger the autostart service reports: Windows is named only for a
// Windows logon.
TEST(Options, TheBoxNamesWindowsOnlyWhereALogonToWindowsStartsTheEntry) {
    const struct {
        Autostart::Trigger trigger;
        const char* caption;
    } cases[] = {
        {Autostart::Trigger::WindowsLogon, "Start with Windows (minimized in tray)"},
        {Autostart::Trigger::DesktopLogin, "Start at login (minimized in tray)"},
    };
    for (const auto& c : cases) {
        App app;
        app.fake.autostart.trigger = c.trigger;
        app.Start();
        EXPECT_EQ(app.options->CStartWithWin.Caption, c.caption);
    }
}

// OK with the box checked stores the executable's path under "Keyvane", replacing old data;
// unchecked, it deletes the value. Deleting a value already gone reports nothing. Each of the
// three clicks closes the dialog.
TEST(Options, OkWritesOrDeletesEveryTime) {
    App app;
    app.Start();
    app.fake.autostart.values["Keyvane"] = "old data";
    app.options->CStartWithWin.Checked = true;
    app.options->BitBtn1Click();
    EXPECT_EQ(app.fake.autostart.values["Keyvane"], app.dir.Path("keyvane.exe"));
    app.options->CStartWithWin.Checked = false;
    app.options->BitBtn1Click();
    EXPECT_TRUE(app.fake.autostart.values.empty());
    app.options->BitBtn1Click();  // nothing to delete: nothing reported
    EXPECT_TRUE(app.fake.gui.boxes.empty());
    EXPECT_EQ(app.fake.gui.closed.size(), 3u);
    EXPECT_EQ(app.fake.autostart.openKeys, 0);
}

// A refused write raises the fixed message, and the system's reason follows after ". " when it
// gives one. The dialog stays open. A key that cannot be opened skips the write silently and lets
// the dialog close.
TEST(Options, ARefusedWriteRaisesAndKeepsTheDialogOpen) {
    App app;
    app.Start();
    app.fake.autostart.canWrite = false;
    app.options->CStartWithWin.Checked = true;
    EXPECT_EQ(ErrorOf([&] { app.options->BitBtn1Click(); }), "Failed to set data for 'Keyvane'");
    // A system that gives its reason (Linux) has it follow.
    app.fake.autostart.refusal = "The program file \"/x/keyvane\" is not there any more";
    EXPECT_EQ(ErrorOf([&] { app.options->BitBtn1Click(); }),
              "Failed to set data for 'Keyvane'. The program file \"/x/keyvane\" is not there any more");
    EXPECT_TRUE(app.fake.gui.closed.empty());
    EXPECT_EQ(app.fake.autostart.openKeys, 0);
    // A key that cannot be opened: nothing written, nothing said, the dialog closes.
    app.fake.autostart.canOpen = false;
    app.options->BitBtn1Click();
    EXPECT_EQ(app.fake.gui.closed.size(), 1u);
}

// The export dialog is set up before any click. An empty answer, as from a cancelled dialog,
// writes nothing. A chosen file is replaced whole with the list text, and the table keeps its
// rows.
TEST(Options, ExportWritesTheListFormatAndChangesNothing) {
    App app;
    app.Start(kBom + kNotepadLine);
    const FileDialog& d = app.options->SaveDialog1;
    EXPECT_EQ(d.Title, "Export shortcuts as...");
    EXPECT_EQ(d.FileName, "shortcut.list");
    EXPECT_EQ(d.Filter, "All files (*.*)|*.*");
    EXPECT_EQ(d.DefaultExt, "list");
    EXPECT_TRUE(d.OverwritePrompt);
    app.fake.gui.saveAnswers = {""};  // cancelled
    app.options->Button1Click();
    app.dir.Write("old-export.list", "previous content, replaced whole");
    app.fake.gui.saveAnswers = {app.dir.Path("old-export.list")};
    app.options->Button1Click();
    EXPECT_EQ(app.dir.Read("old-export.list"), kBom + kNotepadLine);
    EXPECT_EQ(app.Table().RowCount(), 2);
}

// Import replaces every row with the file's rows and rebuilds one icon per row. The selection
// moves from row 3 back to row 1, and the list file is saved as exactly the imported bytes.
TEST(Options, ImportReplacesTheRowsRebuildsIconsAndSaves) {
    App app;
    const std::string exe = app.dir.Write("np.exe", "x");
    app.Start(kBom + kNotepadLine + kNotepadLine + kNotepadLine);
    EXPECT_EQ(app.options->OpenDialog1.Title, "Import shortcuts...");
    EXPECT_EQ(app.options->OpenDialog1.FileName, "Shortcut.list");
    app.main->SG1.Row = 3;
    const std::string imported = kBom + Line("Imported", exe, "0110", "I", "Alt-Ctrl-I");
    app.dir.Write("in.list", imported);
    app.fake.gui.openAnswers = {app.dir.Path("in.list")};
    app.options->Button2Click();
    EXPECT_EQ(app.Table().RowCount(), 2);
    EXPECT_EQ(app.main->List.Icons().Count(), 1);
    EXPECT_NE(app.main->List.Icons().At(0).Icon(), 0u);
    EXPECT_EQ(app.main->SG1.Row, 1);
    EXPECT_EQ(app.List(), imported);
}

// A missing file and a zero-byte file both import without a box. The rows stay, icons are fetched
// once more for the one row, and the list file, removed beforehand, is written again unchanged.
TEST(Options, ImportOfAMissingOrEmptyFileStillRefreshesIconsAndRewritesTheList) {
    for (const bool exists : {false, true}) {
        App app;
        app.Start(kBom + kNotepadLine);
        std::filesystem::remove(app.main->List.Path());
        if (exists) app.dir.Write("empty.list", "");
        const int fetchesBefore = app.fake.icons.fetches;
        app.fake.gui.openAnswers = {app.dir.Path(exists ? "empty.list" : "nothing-here.list")};
        app.options->Button2Click();
        EXPECT_TRUE(app.fake.gui.boxes.empty());
        EXPECT_EQ(app.fake.icons.fetches, fetchesBefore + 1);
        EXPECT_EQ(app.List(), kBom + kNotepadLine);
    }
}

// A file holding only the mark raises "File is empty". The list file removed beforehand is not
// recreated, and the one icon entry stays.
TEST(Options, AFailedImportChangesNothingElse) {
    App app;
    app.Start(kBom + kNotepadLine);
    app.dir.Write("bad.list", kBom);
    std::filesystem::remove(app.main->List.Path());
    app.fake.gui.openAnswers = {app.dir.Path("bad.list")};
    EXPECT_EQ(ErrorOf([&] { app.options->Button2Click(); }), "File is empty");
    EXPECT_FALSE(app.fake.files.FileExists(app.main->List.Path()));
    EXPECT_EQ(app.main->List.Icons().Count(), 1);
}

// ---- about ----

TEST(About, EachLinkOpensItsPageAndTheDialogStays) {
    // Label10 shows the name and KEYVANE_VERSION. Five clicks give five launches, each with show
    // 5, no parameters and an https address. Button3 opens the same page both times, while Button1
    // and Button2 open different pages. The dialog is never closed.
    App app;
    app.Start();
    EXPECT_EQ(app.about->Label10, "Keyvane " KEYVANE_VERSION);
    app.about->Button1Click();
    app.about->Button2Click();
    app.about->Button3Click();
    app.about->Label2Click();
    app.about->Button3Click();
    const auto& l = app.fake.shell.launches;
    ASSERT_EQ(l.size(), 5u);
    for (const auto& launch : l) {
        EXPECT_EQ(launch.show, 5);
        EXPECT_EQ(launch.params, "");
        EXPECT_EQ(launch.file.rfind("https://", 0), 0u);
    }
    EXPECT_EQ(l[2].file, l[4].file);
    EXPECT_NE(l[0].file, l[1].file);
    EXPECT_TRUE(app.fake.gui.closed.empty());
}

}  // namespace
}  // namespace keyvane
