// The Qt views on Qt's offscreen platform: what they show of the window classes' state, the
// designed focus order and accessible names, and the tick inside modal loops.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

#include "fakes.h"
#include "list_builder.h"
#include "platform/linux/artwork.h"
#include "platform/linux/dialogs.h"
#include "platform/linux/main_view.h"
#include "platform/linux/qt_gui.h"
#include "platform/linux/qt_services.h"
#include "store/table.h"
#include "store/text.h"
#include "ui/about.h"
#include "ui/globals.h"
#include "ui/main.h"
#include "ui/options.h"
#include "ui/shortcut.h"

namespace keyvane {
namespace {

using test::TempDir;

const std::string kSuffix(kCenterSuffix);

// The four windows over the real Qt views, with fakes for keys, shell, pauses and files.
class Views : public testing::Test {
protected:
    explicit Views(std::vector<std::string> args = {"x"}) {
        ctx = std::make_unique<Context>(Context{svc, AppInfo{dir.Path("keyvane"), dir.Path(), "Keyvane", args, '/'}});
    }
    void Build(const std::string& list = "") {
        if (!list.empty()) dir.Write("shortcut.list", list);
        main = std::make_unique<TFMain>(*ctx);
        FMain = main.get();
        editor = std::make_unique<TFShortcut>(*ctx);
        FShortcut = editor.get();
        about = std::make_unique<TFAbout>(*ctx);
        FAbout = about.get();
        options = std::make_unique<TFOptions>(*ctx);
        FOptions = options.get();
    }
    ~Views() override {
        gui.DestroyViews();
        FMain = nullptr, FShortcut = nullptr, FAbout = nullptr, FOptions = nullptr;
    }
    QToolButton* ToolButton(MainView& view, const QString& caption) {
        for (auto* b : view.findChildren<QToolButton*>())
            if (b->text() == caption) return b;
        return nullptr;
    }

    TempDir dir;
    test::FakeKeys keys;
    test::FakePauser pauser;
    test::FakeShell shell;
    QtIconSource icons;
    PosixFileOps files;
    test::FakeAutostart autostart;
    test::FakeLocale locale;
    test::FakeSystem system;
    QtGui gui{icons};
    Services svc{gui, keys, pauser, shell, icons, files, autostart, locale, system};
    std::unique_ptr<Context> ctx;
    std::unique_ptr<TFMain> main;
    std::unique_ptr<TFShortcut> editor;
    std::unique_ptr<TFAbout> about;
    std::unique_ptr<TFOptions> options;
};

TEST_F(Views, GridShowsSixCaptionedColumnsWithoutMarkup) {
    const std::string tool = dir.Write("tool", "#!/bin/sh\n");
    chmod(tool.c_str(), 0755);
    Build(test::ListFile({test::ListRow("Editor", tool).Flags("1010").Key("N")}));
    MainView& view = gui.MainViewFor(*main);
    QTableWidget* grid = view.Grid();
    ASSERT_EQ(grid->columnCount(), 6);
    const char* captions[] = {"Icon", "Shortcut", "Description", "Filename", "Parameters", "Startup"};
    const int widths[] = {35, 80, -1, 170, 80, 60};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(grid->horizontalHeaderItem(c)->text().toStdString(), captions[c]);
        EXPECT_EQ(grid->horizontalHeaderItem(c)->textAlignment(), Qt::AlignCenter);
        if (widths[c] > 0) {
            EXPECT_EQ(grid->columnWidth(c), widths[c]) << "column " << c;
        }
    }
    EXPECT_EQ(grid->horizontalHeader()->sectionResizeMode(2), QHeaderView::Stretch);
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 1)->text(), "Shift-Ctrl-N");
    EXPECT_EQ(grid->item(0, 1)->textAlignment(), Qt::AlignCenter);
    EXPECT_EQ(grid->item(0, 2)->text(), "Editor");
    EXPECT_EQ(grid->item(0, 3)->text().toStdString(), tool);
    EXPECT_NE(grid->item(0, 3)->textAlignment(), Qt::AlignCenter);
    EXPECT_EQ(grid->item(0, 5)->text(), "Normal");
    EXPECT_FALSE(grid->item(0, 0)->icon().isNull()) << "the row's file exists: its icon shows";
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(Views, ExtraColumnsFollowColumnFiveWithEmptyHeadersAndHiddenOnesStayHidden) {
    Build(test::ListFile({test::ListRow("Wide", "/none").Key("A")}));
    main->SG1.Table.WidenTo(13);
    main->SG1.Table.Write(11, 1, "extra one");
    main->SG1.Table.Write(12, 1, "extra two");
    QTableWidget* grid = gui.MainViewFor(*main).Grid();
    ASSERT_EQ(grid->columnCount(), 8);
    EXPECT_EQ(grid->horizontalHeaderItem(6)->text(), "");
    EXPECT_EQ(grid->item(0, 6)->text(), "extra one");
    EXPECT_EQ(grid->item(0, 7)->text(), "extra two");
    EXPECT_TRUE(grid->item(0, 0)->icon().isNull()) << "no file, no icon";
}

TEST_F(Views, EditAndDeleteFollowTheSelectedRowAndTheTableRedraws) {
    Build();
    MainView& view = gui.MainViewFor(*main);
    QToolButton* edit = ToolButton(view, "Edit...");
    QToolButton* del = ToolButton(view, "Delete");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(del, nullptr);
    main->OnTimer();
    view.Mirror();
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(del->isEnabled());
    main->SG1.Table.Write(col::Shortcut, 1, "Ctrl-Q" + kSuffix);
    main->SG1.Table.Write(col::Name, 1, "a<b" + kSuffix);  // a tag from "<b" to the suffix's ">"
    main->OnTimer();
    view.Mirror();
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(del->isEnabled());
    EXPECT_EQ(view.Grid()->item(0, 1)->text(), "Ctrl-Q");
    EXPECT_EQ(view.Grid()->item(0, 2)->text(), "a");
}

TEST_F(Views, SelectingAGridRowMovesTheFormsRow) {
    Build(test::ListFile({test::ListRow("One", "/none").Key("A"), test::ListRow("Two", "/none").Key("B")}));
    MainView& view = gui.MainViewFor(*main);
    view.Grid()->setCurrentCell(1, 2);
    EXPECT_EQ(main->SG1.Row, 2);
    main->SG1.Row = 1;
    view.Mirror();
    EXPECT_EQ(view.Grid()->currentRow(), 0);
}

// The designed focus order, and every field named for AT-SPI (by its label where it has one).
std::vector<QWidget*> FocusChain(QWidget* first, int count) {
    std::vector<QWidget*> chain{first};
    QWidget* w = first;
    while (static_cast<int>(chain.size()) < count) {
        do {
            w = w->nextInFocusChain();
        } while (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled());
        chain.push_back(w);
    }
    return chain;
}

QString AccessibleName(QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); }

// What names a field for a screen reader: its label (AT-SPI names a combo box after its
// current item and links the label instead), else the name given to it, else its caption.
QString FieldName(QWidget* w) {
    for (auto* label : w->window()->findChildren<QLabel*>())
        if (label->buddy() == w) return label->text();
    return w->accessibleName().isEmpty() ? AccessibleName(w) : w->accessibleName();
}

TEST_F(Views, EditorFieldsFollowTheDesignedOrderAndCarryTheirLabels) {
    Build();
    FormDialog& dialog = gui.DialogFor(*editor);
    dialog.Load();
    EXPECT_EQ(dialog.windowTitle(), "Add shortcut");
    EXPECT_GE(dialog.width(), 335);
    auto edits = dialog.findChildren<QLineEdit*>();
    ASSERT_EQ(edits.size(), 3);
    const auto chain = FocusChain(edits[0], 11);
    const char* names[] = {"Name:", "Filename:", "Parameters:", "Startup:", "Shift", "Alt",
                           "Ctrl",  "Win",       "Key",         "OK",       "Cancel"};
    for (size_t i = 0; i < chain.size(); ++i) EXPECT_EQ(FieldName(chain[i]).toStdString(), names[i]) << "stop " << i;
    EXPECT_EQ(AccessibleName(edits[0]), "Name:") << "a label's buddy names its field";
    EXPECT_TRUE(qobject_cast<QPushButton*>(chain[9])->isDefault());
    auto combos = dialog.findChildren<QComboBox*>();
    ASSERT_EQ(combos.size(), 2);
    EXPECT_EQ(combos[0]->currentText(), "Normal");
    EXPECT_EQ(combos[1]->count(), 48);
    EXPECT_EQ(combos[1]->maxVisibleItems(), 20);
}

TEST_F(Views, EditorCopiesTheFieldsBackOnAnyClosing) {
    Build();
    FormDialog& dialog = gui.DialogFor(*editor);
    dialog.Load();
    dialog.findChildren<QLineEdit*>()[0]->setText("typed, then cancelled");
    dialog.findChildren<QCheckBox*>()[1]->setChecked(true);
    dialog.Store();
    EXPECT_EQ(editor->EName.Text, "typed, then cancelled");
    EXPECT_TRUE(editor->RAlt.Checked);
    editor->CKey.ItemIndex = -1;  // a key cell that names no key: the list shows nothing
    dialog.Load();
    EXPECT_EQ(dialog.findChildren<QComboBox*>()[1]->currentIndex(), -1);
}

TEST_F(Views, OptionsOrderAndAboutIgnoresEscape) {
    Build();
    FormDialog& opt = gui.DialogFor(*options);
    auto* box = opt.findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    const auto chain = FocusChain(box, 5);
    const char* names[] = {"Start with Windows (minimized in tray)", "Export shortcuts...", "Import shortcuts...", "OK",
                           "Cancel"};
    for (size_t i = 0; i < chain.size(); ++i) EXPECT_EQ(AccessibleName(chain[i]).toStdString(), names[i]);
    EXPECT_GE(opt.width(), box->sizeHint().width()) << "the caption is cut";

    FormDialog& dlg = gui.DialogFor(*about);
    dlg.show();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &esc);
    EXPECT_TRUE(dlg.isVisible()) << "Esc closed About";
    dlg.close();
    EXPECT_FALSE(dlg.isVisible()) << "the close box must close it";
}

// Started without arguments: the first tick opens About modally; ticks must go on inside
// its loop (Qt does not re-enter a timer's slot), so a held shortcut launches while it is open.
class StartWithoutArguments : public Views {
protected:
    StartWithoutArguments() : Views({}) {}
};

TEST_F(StartWithoutArguments, ShortcutLaunchesWhileTheAboutDialogOfTheFirstTickIsOpen) {
    Build(test::ListFile({test::ListRow("Probe", "/bin/true").Flags("1010").Key("K")}));
    keys.down = {0x10, 0xA2, 'K'};
    bool aboutOpenAtLaunch = false;
    shell.onOpen = [&] {
        if (shell.launches.size() == 1) aboutOpenAtLaunch = gui.DialogFor(*about).isVisible();
        gui.CloseForm(*about);
        gui.Terminate();
    };
    QTimer guard;  // a hang must fail, not block the suite
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        gui.CloseForm(*about);
        gui.Terminate();
    });
    guard.start(10000);
    gui.Run(*main);
    ASSERT_FALSE(shell.launches.empty());
    EXPECT_TRUE(aboutOpenAtLaunch);
    EXPECT_TRUE(main->AboutShown);
    EXPECT_EQ(shell.launches[0].file, "/bin/true");
}

// Runs Qt's events until `done` holds or a generous time-out passes.
bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return done();
}

void RunEventsFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST_F(Views, TheListWrittenOrRenamedIntoPlaceOutsideIsLoadedThroughTheFolderWatch) {
    using test::ListFile;
    using test::ListRow;
    Build(ListFile({ListRow("First", "/none").Key("A")}));
    QTableWidget* grid = gui.MainViewFor(*main).Grid();
    const auto shows = [&](const char* name) {
        return grid->rowCount() >= 1 && grid->item(grid->rowCount() - 1, 2)->text() == name;
    };
    dir.Write("shortcut.list", ListFile({ListRow("First", "/none"), ListRow("Rewritten", "/none")}));
    EXPECT_TRUE(RunEventsUntil([&] { return shows("Rewritten"); }));
    dir.Write("new.tmp", ListFile({ListRow("Renamed", "/none")}));
    std::filesystem::rename(dir.Path("new.tmp"), dir.Path("shortcut.list"));
    EXPECT_TRUE(RunEventsUntil([&] { return shows("Renamed") && grid->rowCount() == 1; }));
    // The file renamed into place is watched in its turn: a write inside it is seen.
    dir.Write("shortcut.list", ListFile({ListRow("Again", "/none")}));
    EXPECT_TRUE(RunEventsUntil([&] { return shows("Again"); }));
}

TEST_F(Views, AWriterThatHoldsTheListOpenIsReadWhenItClosesIt) {
    using test::ListFile;
    using test::ListRow;
    Build(ListFile({ListRow("First", "/none")}));
    QTableWidget* grid = gui.MainViewFor(*main).Grid();
    const std::string whole = ListFile({ListRow("One", "/none"), ListRow("Two", "/none")});
    {
        std::ofstream writer(dir.Path("shortcut.list"), std::ios::binary | std::ios::trunc);
        writer << whole.substr(0, whole.size() / 2) << std::flush;
        RunEventsFor(1500);  // several waits, each longer than the settling time
        EXPECT_EQ(main->SG1.Table.Visible(col::Name, 1), "First") << "a list loaded while it was being written";
        writer << whole.substr(whole.size() / 2) << std::flush;
    }
    EXPECT_TRUE(RunEventsUntil([&] { return grid->rowCount() == 2 && grid->item(1, 2)->text() == "Two"; }));
}

TEST(QtIconSourceTest, FilesOfOneKindShareALookupButNotAHandle) {
    TempDir dir;
    const std::string a = dir.Write("a.txt", "a"), b = dir.Write("b.txt", "b");
    QtIconSource icons;
    const IconHandle ha = icons.Fetch(a), hb = icons.Fetch(b);
    ASSERT_NE(ha, 0u);
    ASSERT_NE(hb, 0u);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(icons.Lookups(), 1);
    icons.Release(ha);
    EXPECT_TRUE(icons.IconOf(ha).isNull());
    EXPECT_FALSE(icons.IconOf(hb).isNull()) << "releasing one handle freed another";
    EXPECT_EQ(icons.Fetch(dir.Path("missing.txt")), 0u);
    EXPECT_EQ(icons.Fetch(dir.Path()), 0u) << "a folder has no file icon";
    EXPECT_EQ(icons.Fetch(""), 0u);
    icons.Release(hb);
    EXPECT_EQ(icons.LiveCount(), 0u);
}

// The pictures come from the rendered artwork embedded in the program, at every size from
// 100 % to 200 % scaling; a missing resource would leave blank icons, not a failure.
TEST(Artwork, EveryPictureHasItsRenderedSizes) {
    const auto sizes = [](const QIcon& icon) {
        std::set<int> out;
        for (const QSize& s : icon.availableSizes()) out.insert(s.width());
        return out;
    };
    EXPECT_EQ(sizes(ProgramIcon()), (std::set<int>{16, 20, 22, 24, 32, 40, 48, 64, 96, 128, 256}));
    for (const Picture24 p : {Picture24::Add, Picture24::Edit, Picture24::Delete, Picture24::Options, Picture24::About})
        EXPECT_EQ(sizes(ToolbarIcon(p)), (std::set<int>{24, 30, 36, 48})) << static_cast<int>(p);
    EXPECT_EQ(sizes(ExitIcon()), (std::set<int>{16, 20, 24, 32}));
    const QImage about = ProgramIcon().pixmap(QSize(32, 32), 2.0).toImage();
    EXPECT_EQ(about.size(), QSize(64, 64)) << "the About picture at 200 % takes the 64-pixel drawing";
    EXPECT_EQ(qAlpha(about.pixel(32, 32)), 255);
}

TEST(QtFilterTest, WindowsFiltersBecomeQtFilters) {
    EXPECT_EQ(QtFilter("All files (*.*)|*.*").toStdString(), "All files (*)");
    EXPECT_EQ(QtFilter("Lists (*.list)|*.list|All files (*.*)|*.*").toStdString(), "Lists (*.list);;All files (*)");
    EXPECT_TRUE(QtFilter("").isEmpty());
}

}  // namespace
}  // namespace keyvane

int main(int argc, char** argv) {
    // Also when the test runner lists the tests: no display is needed or used.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
