// The Qt views on Qt's offscreen platform: what they show of the window classes' state, the
// designed focus order and accessible names, and the tick inside modal loops.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <memory>
#include <set>

#include "fakes.h"
#include "list_builder.h"
#include "platform/linux/artwork.h"
#include "platform/linux/dialogs.h"
#include "platform/linux/grid_view.h"
#include "platform/linux/main_view.h"
#include "platform/linux/qt_gui.h"
#include "platform/linux/qt_services.h"
#include "store/table.h"
#include "store/text.h"
#include "ui/about.h"
#include "ui/globals.h"
#include "ui/layout.h"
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

// A cell of the grid as the view shows it.
QVariant Shown(ShortcutGrid* grid, int row, int column, int role = Qt::DisplayRole) {
    return grid->model()->index(row, column).data(role);
}
QString Caption(ShortcutGrid* grid, int column) {
    return grid->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}
bool ShownCentred(const QVariant& alignment) { return alignment.value<Qt::Alignment>() == Qt::AlignCenter; }

TEST_F(Views, GridShowsSixCaptionedColumnsWithoutMarkup) {
    const std::string tool = dir.Write("tool", "#!/bin/sh\n");
    chmod(tool.c_str(), 0755);
    Build(test::ListFile({test::ListRow("Editor", tool).Flags("1010").Key("N")}));
    MainView& view = gui.MainViewFor(*main);
    ShortcutGrid* grid = view.Grid();
    ASSERT_EQ(grid->model()->columnCount(), 6);
    const char* captions[] = {"Icon", "Shortcut", "Description", "Filename", "Parameters", "Startup"};
    const int widths[] = {35, 80, -1, 170, 80, 60};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(Caption(grid, c).toStdString(), captions[c]);
        EXPECT_TRUE(ShownCentred(grid->model()->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole)));
        if (widths[c] > 0) {
            EXPECT_EQ(grid->columnWidth(c), widths[c]) << "column " << c;
        }
    }
    EXPECT_EQ(grid->horizontalHeader()->sectionResizeMode(2), QHeaderView::Stretch);
    ASSERT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(Shown(grid, 0, 1).toString(), "Shift-Ctrl-N");
    EXPECT_TRUE(ShownCentred(Shown(grid, 0, 1, Qt::TextAlignmentRole)));
    EXPECT_EQ(Shown(grid, 0, 2).toString(), "Editor");
    EXPECT_EQ(Shown(grid, 0, 3).toString().toStdString(), tool);
    EXPECT_FALSE(ShownCentred(Shown(grid, 0, 3, Qt::TextAlignmentRole)));
    EXPECT_EQ(Shown(grid, 0, 5).toString(), "Normal");
    EXPECT_FALSE(Shown(grid, 0, 0, Qt::DecorationRole).value<QIcon>().isNull()) << "the row's file exists: its icon";
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(Views, ExtraColumnsFollowColumnFiveWithEmptyHeadersAndHiddenOnesStayHidden) {
    Build(test::ListFile({test::ListRow("Wide", "/none").Key("A")}));
    main->SG1.Table.WidenTo(13);
    main->SG1.Table.Write(11, 1, "extra one");
    main->SG1.Table.Write(12, 1, "extra two");
    ShortcutGrid* grid = gui.MainViewFor(*main).Grid();
    ASSERT_EQ(grid->model()->columnCount(), 8);
    EXPECT_EQ(Caption(grid, 6), "");
    EXPECT_EQ(Shown(grid, 0, 6).toString(), "extra one");
    EXPECT_EQ(Shown(grid, 0, 7).toString(), "extra two");
    EXPECT_EQ(grid->columnWidth(7), 64);
    EXPECT_TRUE(Shown(grid, 0, 0, Qt::DecorationRole).value<QIcon>().isNull()) << "no file, no icon";

    // A line of a million commas: the grid shows the first extra columns, the table keeps all.
    main->SG1.Table.WidenTo(1000000);
    gui.MainViewFor(*main).Mirror();
    EXPECT_EQ(grid->model()->columnCount(), 6 + layout::kMaxShownExtraColumns);
    EXPECT_EQ(main->SG1.Table.ColCount(), 1000000);
    EXPECT_EQ(Shown(grid, 0, 7).toString(), "extra two");
}

// The grid reads the table when it draws: a table change shows after the next mirror, with
// no cell copied before.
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
    main->SG1.Table.AppendRow();
    main->OnTimer();
    view.Mirror();
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(del->isEnabled());
    ASSERT_EQ(view.Grid()->model()->rowCount(), 2);
    EXPECT_EQ(Shown(view.Grid(), 0, 1).toString(), "Ctrl-Q");
    EXPECT_EQ(Shown(view.Grid(), 0, 2).toString(), "a");
}

TEST_F(Views, SelectingAGridRowMovesTheFormsRow) {
    Build(test::ListFile({test::ListRow("One", "/none").Key("A"), test::ListRow("Two", "/none").Key("B")}));
    MainView& view = gui.MainViewFor(*main);
    ShortcutGrid* grid = view.Grid();
    grid->setCurrentIndex(grid->model()->index(1, 2));
    EXPECT_EQ(main->SG1.Row, 2);
    main->SG1.Row = 1;
    view.Mirror();
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(grid->currentIndex().column(), 2) << "the active cell stays in its column";
}

// The designed look, read from the view's state: the row under the pointer is highlighted
// (the selected one keeps the selection's colours), the active cell's font is bold, and both
// survive a change of the table.
TEST_F(Views, HoveredRowIsHighlightedAndTheActiveCellIsBold) {
    Build(test::ListFile({test::ListRow("One", "/none").Key("A"), test::ListRow("Two", "/none").Key("B"),
                          test::ListRow("Three", "/none").Key("C")}));
    MainView& view = gui.MainViewFor(*main);
    view.show();
    ShortcutGrid* grid = view.Grid();
    const auto moveTo = [&](int row, int column) {
        const QPoint at = grid->visualRect(grid->model()->index(row, column)).center();
        QMouseEvent move(QEvent::MouseMove, at, grid->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &move);
    };
    const auto cell = [&](int row, int column) { return grid->model()->index(row, column); };
    EXPECT_EQ(grid->HoveredRow(), -1);
    moveTo(2, 4);
    EXPECT_EQ(grid->HoveredRow(), 2);
    EXPECT_EQ(grid->CellOption(cell(2, 0)).backgroundBrush.color(), grid->HoverColor()) << "the whole row";
    EXPECT_EQ(grid->CellOption(cell(1, 3)).backgroundBrush.style(), Qt::NoBrush);
    EXPECT_NE(grid->HoverColor(), grid->palette().color(QPalette::Base));

    grid->setCurrentIndex(cell(2, 3));  // a click on row 3, column 3
    EXPECT_EQ(main->SG1.Row, 3);
    EXPECT_TRUE(grid->CellOption(cell(2, 3)).font.bold());
    EXPECT_FALSE(grid->CellOption(cell(2, 2)).font.bold()) << "only the active cell";
    EXPECT_FALSE(grid->CellOption(cell(1, 3)).font.bold());
    EXPECT_EQ(grid->CellOption(cell(2, 1)).backgroundBrush.style(), Qt::NoBrush)
        << "a selected row keeps the selection's colours";

    main->SG1.Table.Write(col::Name, 1, "Changed" + kSuffix);
    view.Mirror();
    EXPECT_TRUE(grid->CellOption(cell(2, 3)).font.bold()) << "a redraw lost the active cell";
    moveTo(0, 1);
    EXPECT_EQ(grid->HoveredRow(), 0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(grid->viewport(), &leave);
    EXPECT_EQ(grid->HoveredRow(), -1);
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
