// The Qt views on Qt's offscreen platform: what they show of the window classes' state, the
// designed focus order and accessible names, and the tick inside modal loops.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractEventDispatcher>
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
#include <QMouseEvent>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>

#include <xcb/xcb.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <utility>

#include "fakes.h"
#include "list_builder.h"
#include "platform/linux/views/artwork.h"
#include "platform/linux/autostart.h"
#include "platform/linux/views/about_view.h"
#include "platform/linux/views/editor_view.h"
#include "platform/linux/views/options_view.h"
#include "platform/linux/views/grid_view.h"
#include "platform/linux/views/main_view.h"
#include "platform/linux/views/gui.h"
#include "platform/linux/icons.h"
#include "platform/linux/views/tray_hosts.h"
#include "platform/linux/unique_fd.h"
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

using namespace qt;
using test::TempDir;

const std::string kSuffix(kCenterSuffix);

// Tray hosts as a test sets them; an XEmbed tray unless told otherwise.
class FakeTrayHosts : public TrayHosts {
public:
    bool Notifier() const override { return notifier_; }
    bool Embedded() const override { return embedded_; }
    void Set(bool notifier, bool embedded) {
        notifier_ = notifier, embedded_ = embedded;
        Changed();
    }

private:
    bool notifier_ = false, embedded_ = true;
};

// A keyboard that wakes a sleeping view as a key goes down, as the X11 one and the portal do;
// it counts a tick at each Refresh (one per tick without a launch).
class WakingKeys : public test::FakeKeys {
public:
    WakingKeys() { wakes = true; }
    void ReleaseAll() { down.clear(); }
};

// The four windows over the real Qt views, with fakes for keys, shell, pauses and files.
// A sleeping fixture gets a keyboard that wakes its view; the others one that is asked at
// every tick.
class Views : public testing::Test {
protected:
    explicit Views(std::vector<std::string> args = {"x"}, bool sleeping = false)
        : keyboard(sleeping ? static_cast<KeyboardState&>(wakingKeys) : keys) {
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

    // Runs the event loop, which waits for events as the program's does, until `done` or
    // the time-out.
    static bool RunUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (done() || clock.elapsed() > timeoutMs) loop.quit();
        });
        check.start(5);
        loop.exec();
        return done();
    }

    TempDir dir;
    test::FakeKeys keys;
    WakingKeys wakingKeys;
    Keyboard keyboard;
    test::FakePauser pauser;
    test::FakeShell shell;
    QtIconSource icons;
    PosixFileOps files;
    DesktopAutostart autostart{dir.Path("autostart")};
    test::FakeLocale locale;
    test::FakeSystem system;
    FakeTrayHosts trays;
    QtGui gui{icons, trays};
    Services svc{gui, keyboard, pauser, shell, icons, files, autostart, locale, system};
    std::unique_ptr<Context> ctx;
    std::unique_ptr<TFMain> main;
    std::unique_ptr<TFShortcut> editor;
    std::unique_ptr<TFAbout> about;
    std::unique_ptr<TFOptions> options;
};

// A cell of the grid as the view shows it.
QVariant Shown(GridView* grid, int row, int column, int role = Qt::DisplayRole) {
    return grid->model()->index(row, column).data(role);
}
QString Caption(GridView* grid, int column) {
    return grid->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}
bool ShownCentred(const QVariant& alignment) { return alignment.value<Qt::Alignment>() == Qt::AlignCenter; }

TEST_F(Views, GridShowsSixCaptionedColumnsWithoutMarkup) {
    const std::string tool = dir.Write("tool", "#!/bin/sh\n");
    chmod(tool.c_str(), 0755);
    Build(test::ListFile({test::ListRow("Editor", tool).Flags("1010").Key("N")}));
    MainView& view = gui.MainViewFor(*main);
    GridView* grid = view.Grid();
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
    GridView* grid = gui.MainViewFor(*main).Grid();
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
    main->Tick();
    view.Mirror();
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(del->isEnabled());
    main->SG1.Table.Write(col::Shortcut, 1, "Ctrl-Q" + kSuffix);
    main->SG1.Table.Write(col::Name, 1, "a<b" + kSuffix);  // a tag from "<b" to the suffix's ">"
    main->SG1.Table.AppendRow();
    main->Tick();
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
    GridView* grid = view.Grid();
    grid->setCurrentIndex(grid->model()->index(1, 2));
    EXPECT_EQ(main->SG1.Row, 2);
    main->SG1.Row = 1;
    view.Mirror();
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(grid->currentIndex().column(), 2) << "the active cell stays in its column";
}

// A double-click anywhere in the grid edits the selected row, on the header row as in the
// rows; one on the border between two header cells sizes that column to its contents instead.
TEST_F(Views, ADoubleClickOnTheHeaderRowEditsAndOneOnAColumnBorderSizesTheColumn) {
    Build(test::ListFile({test::ListRow("One", "/none").Key("A"), test::ListRow("Two", "/none").Key("B")}));
    MainView& view = gui.MainViewFor(*main);
    view.show();
    GridView* grid = view.Grid();
    QHeaderView* header = grid->horizontalHeader();
    DialogView& dialog = gui.DialogFor(*editor);
    // What a double-click there opened: the name in the editor, or "nothing".
    const auto doubleClick = [&](QWidget* target, QPoint at) {
        std::string opened = "nothing";
        QTimer::singleShot(0, &dialog, [&] {
            if (!dialog.isVisible()) return;
            opened = editor->EName.Text;
            dialog.reject();
        });
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                        QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(target, &event);
        }
        QCoreApplication::processEvents();
        return opened;
    };
    const auto inHeader = [&](int column) {
        return QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    };

    grid->setCurrentIndex(grid->model()->index(1, 3));
    EXPECT_EQ(doubleClick(header->viewport(), inHeader(3)), "Two") << "a header cell edits the selected row";
    EXPECT_EQ(doubleClick(header->viewport(), inHeader(layout::kStretchColumn)), "Two");
    EXPECT_EQ(main->SG1.Row, 2);
    const QPoint row = grid->visualRect(grid->model()->index(0, 3)).center();
    EXPECT_EQ(doubleClick(grid->viewport(), row), "One") << "a row edits that row";

    grid->setColumnWidth(1, 300);
    const QPoint border(header->sectionViewportPosition(1) + header->sectionSize(1) - 1, header->height() / 2);
    EXPECT_EQ(doubleClick(header->viewport(), border), "nothing") << "a border is not the header row's cell";
    EXPECT_LT(grid->columnWidth(1), 300) << "the column left of the border takes its contents' width";
}

// The grid computes where its rows are: keys, clicks and scrolling must land on the row they
// name, also far down a long list, and a key keeps the current row on screen.
TEST_F(Views, KeysClicksAndScrollingSelectTheRowTheyNameAndKeepItInView) {
    std::string list = test::kBom;
    for (int i = 1; i <= 200; ++i) list += test::Line(test::ListRow("Row " + std::to_string(i), "/none").Key("A"));
    Build(list);
    MainView& view = gui.MainViewFor(*main);
    view.show();
    GridView* grid = view.Grid();
    grid->setCurrentIndex(grid->model()->index(0, 2));
    const int page = grid->viewport()->height() / layout::kGridRowHeight;
    ASSERT_GT(page, 1);
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row, column;
    };
    const Step steps[] = {{Qt::Key_Down, Qt::NoModifier, 1, 2},
                          {Qt::Key_PageDown, Qt::NoModifier, 1 + page, 2},
                          {Qt::Key_End, Qt::ControlModifier, 199, 5},
                          {Qt::Key_Up, Qt::NoModifier, 198, 5},
                          {Qt::Key_Home, Qt::NoModifier, 198, 0},
                          {Qt::Key_Left, Qt::NoModifier, 198, 0},
                          {Qt::Key_PageUp, Qt::NoModifier, 198 - page, 0},
                          {Qt::Key_Home, Qt::ControlModifier, 0, 0}};
    for (const Step& step : steps) {
        QKeyEvent press(QEvent::KeyPress, step.key, step.modifiers);
        QApplication::sendEvent(grid, &press);
        const QModelIndex current = grid->currentIndex();
        EXPECT_EQ(current.row(), step.row) << "key " << step.key;
        EXPECT_EQ(current.column(), step.column) << "key " << step.key;
        EXPECT_EQ(main->SG1.Row, step.row + 1);
        EXPECT_TRUE(grid->viewport()->rect().contains(grid->visualRect(current)))
            << "row " << step.row << " off screen";
        EXPECT_EQ(grid->indexAt(grid->visualRect(current).center()), current);
    }
    grid->verticalScrollBar()->setValue(150);
    const QPoint at = grid->visualRect(grid->model()->index(155, 3)).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &click);
    }
    EXPECT_EQ(main->SG1.Row, 156);
    const QModelIndexList selected = grid->selectionModel()->selectedIndexes();
    EXPECT_EQ(selected.size(), grid->model()->columnCount()) << "one whole row";
    for (const QModelIndex& index : selected) EXPECT_EQ(index.row(), 155);

    // What a screen reader and the end-to-end tests read: a table of that name, cell by cell.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->role(), QAccessible::Table);
    EXPECT_EQ(table->text(QAccessible::Name), "Shortcuts");
    ASSERT_NE(table->tableInterface(), nullptr);
    EXPECT_EQ(table->tableInterface()->rowCount(), 200);
    EXPECT_EQ(table->tableInterface()->cellAt(155, 2)->text(QAccessible::Name), "Row 156");
}

// Without a window manager to iconify it, a window minimised for want of a tray stays mapped
// with the keyboard focus: the keys that reach it go no further than the view's filter.
TEST_F(Views, KeysThatReachTheMinimisedMainWindowAreDropped) {
    Build();
    MainView& view = gui.MainViewFor(*main);
    view.show();
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    xcb_key_press_event_t key{};
    key.event = static_cast<xcb_window_t>(view.winId());
    const auto dropped = [&](uint8_t type) {
        key.response_type = type;
        return dispatcher->filterNativeEvent("xcb_generic_event_t", &key, nullptr);
    };
    EXPECT_FALSE(dropped(XCB_KEY_PRESS)) << "a window on screen takes its keys";
    view.showMinimized();
    EXPECT_TRUE(dropped(XCB_KEY_PRESS));
    EXPECT_TRUE(dropped(XCB_KEY_RELEASE | 0x80)) << "sent by another client";
    EXPECT_FALSE(dropped(XCB_BUTTON_PRESS)) << "only keys";
    key.event += 1;
    EXPECT_FALSE(dropped(XCB_KEY_PRESS)) << "another window's key";
}

// The designed look, read from the view's state: the row under the pointer is highlighted
// (the selected one keeps the selection's colours), the active cell's font is bold, and both
// survive a change of the table.
TEST_F(Views, HoveredRowIsHighlightedAndTheActiveCellIsBold) {
    Build(test::ListFile({test::ListRow("One", "/none").Key("A"), test::ListRow("Two", "/none").Key("B"),
                          test::ListRow("Three", "/none").Key("C")}));
    MainView& view = gui.MainViewFor(*main);
    view.show();
    GridView* grid = view.Grid();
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
    DialogView& dialog = gui.DialogFor(*editor);
    dialog.Mirror();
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
    DialogView& dialog = gui.DialogFor(*editor);
    dialog.Mirror();
    dialog.findChildren<QLineEdit*>()[0]->setText("typed, then cancelled");
    dialog.findChildren<QCheckBox*>()[1]->setChecked(true);
    dialog.Store();
    EXPECT_EQ(editor->EName.Text, "typed, then cancelled");
    EXPECT_TRUE(editor->RAlt.Checked);
    editor->CKey.ItemIndex = -1;  // a key cell that names no key: the list shows nothing
    dialog.Mirror();
    EXPECT_EQ(dialog.findChildren<QComboBox*>()[1]->currentIndex(), -1);
}

TEST_F(Views, OptionsOrderWithTheLoginCaptionAndAboutIgnoresEscape) {
    Build();
    DialogView& opt = gui.DialogFor(*options);
    auto* box = opt.findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    const auto chain = FocusChain(box, 5);
    const char* names[] = {"Start at login (minimized in tray)", "Export shortcuts...", "Import shortcuts...", "OK",
                           "Cancel"};
    for (size_t i = 0; i < chain.size(); ++i) EXPECT_EQ(AccessibleName(chain[i]).toStdString(), names[i]);
    EXPECT_GE(opt.width(), box->sizeHint().width()) << "the caption is cut";

    DialogView& dlg = gui.DialogFor(*about);
    dlg.show();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &esc);
    EXPECT_TRUE(dlg.isVisible()) << "Esc closed About";
    dlg.close();
    EXPECT_FALSE(dlg.isVisible()) << "the close box must close it";
}

// A D-Bus host tells its activation as Trigger and never sends DoubleClick; an XEmbed tray
// sends Trigger on every click and DoubleClick on a double one.
TEST_F(Views, TheTrayIconShowsTheWindowOnTheActivationOfItsHost) {
    const struct {
        bool overDBus;
        QSystemTrayIcon::ActivationReason reason;
        bool shows;
    } cases[] = {
        {true, QSystemTrayIcon::Trigger, true},
        {false, QSystemTrayIcon::Trigger, false},
        {false, QSystemTrayIcon::DoubleClick, true},
        {false, QSystemTrayIcon::Context, false},
    };
    for (const auto& c : cases) {
        trays.Set(c.overDBus, !c.overDBus);
        Build();
        MainView& view = gui.MainViewFor(*main);
        ASSERT_NE(view.TrayIcon(), nullptr);
        EXPECT_EQ(gui.Tray(), c.overDBus ? TrayHost::Click : TrayHost::DoubleClick);
        view.show();
        CloseAction action;
        main->FormClose(action);
        ASSERT_FALSE(view.isVisible());
        emit view.TrayIcon()->activated(c.reason);
        EXPECT_EQ(view.isVisible(), c.shows) << c.overDBus << " " << c.reason;
        gui.DestroyViews();
    }
}

// The keys' mode stays the tooltip's second line; a line the window class adds to its hint
// (a warning about the list) follows it, also when it comes while the icon is shown.
TEST_F(Views, TheTooltipKeepsTheModeSecondAndAddsTheHintsLines) {
    trays.Set(true, false);
    Build();
    MainView& view = gui.MainViewFor(*main);
    ASSERT_NE(view.TrayIcon(), nullptr);
    view.SetTrayNote("X11 mode");
    EXPECT_EQ(view.TrayIcon()->toolTip().toStdString(), "Keyvane\nX11 mode");
    main->TrayIcon1.Hint = "Keyvane\nWarning: others can change what Keyvane starts";
    view.Mirror();
    EXPECT_EQ(view.TrayIcon()->toolTip().toStdString(),
              "Keyvane\nX11 mode\nWarning: others can change what Keyvane starts");
}

// No tray: nothing must strand the user. A close minimises, Exit is on the toolbar; a host
// that comes later gets the icon and the window goes into it.
TEST_F(Views, WithoutATrayTheWindowMinimisesAndTheToolbarOffersExitUntilOneComes) {
    trays.Set(false, false);
    Build();
    MainView& view = gui.MainViewFor(*main);
    EXPECT_EQ(view.TrayIcon(), nullptr) << "an icon made now would fix Qt's choice of protocol";
    EXPECT_EQ(gui.Tray(), TrayHost::Absent);
    QToolButton* exit = ToolButton(view, "Exit");
    ASSERT_NE(exit, nullptr);
    EXPECT_TRUE(exit->isVisibleTo(&view));
    view.show();
    view.close();
    EXPECT_TRUE(view.isVisible());
    EXPECT_TRUE(view.isMinimized());

    trays.Set(true, false);
    ASSERT_NE(view.TrayIcon(), nullptr);
    EXPECT_EQ(gui.Tray(), TrayHost::Click);
    EXPECT_FALSE(exit->isVisibleTo(&view));
    EXPECT_FALSE(view.isVisible()) << "minimised for want of a tray: hidden once one came";
    main->TrayIcon1Click();
    EXPECT_TRUE(view.isVisible() && !view.isMinimized()) << "the tray brings it back onto the screen";
    view.close();

    // Qt keeps the protocol it chose: an XEmbed tray alone cannot hold this icon.
    trays.Set(false, true);
    EXPECT_EQ(gui.Tray(), TrayHost::Absent);
    EXPECT_TRUE(exit->isVisibleTo(&view));
    EXPECT_TRUE(view.isVisible() && view.isMinimized()) << "hidden with no icon to bring it back";
}

TEST_F(Views, ExitOnTheToolbarEndsTheMessageLoop) {
    trays.Set(false, false);
    Build();
    QTimer::singleShot(0, [&] { ToolButton(gui.MainViewFor(*main), "Exit")->click(); });
    bool guardFired = false;
    QTimer guard;  // a hang must fail, not block the suite
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        guardFired = true;
        gui.Terminate();
    });
    guard.start(10000);
    gui.Run(*main);
    EXPECT_FALSE(guardFired);
}

// Keys as a Windows dialog takes them: Enter presses the focused button, Enter or Space
// presses a focused link button of About. The forms run over a recording GUI, so that a
// pressed button's handler shows no real file dialog.
void Press(QWidget* w, Qt::Key key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "\r");
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "\r");
    QApplication::sendEvent(w, &down);
    QApplication::sendEvent(w, &up);
}

QPushButton* PushButton(QWidget& dialog, const QString& caption) {
    for (auto* b : dialog.findChildren<QPushButton*>())
        if (b->text() == caption) return b;
    return nullptr;
}

TEST_F(Views, EnterOnAFocusedDialogButtonPressesThatButtonNotOk) {
    Build();
    test::FakeGui recorder;
    Services recorded{recorder, keyboard, pauser, shell, icons, files, autostart, locale, system};
    Context rctx{recorded, ctx->app};
    TFOptions opts(rctx);
    OptionsView dialog(opts);
    opts.CStartWithWin.Checked = true;  // an OK would write the entry
    dialog.Mirror();
    dialog.show();
    for (const char* caption : {"Export shortcuts...", "Import shortcuts..."}) {
        QPushButton* b = PushButton(dialog, caption);
        ASSERT_NE(b, nullptr) << caption;
        recorder.dialogs.clear();
        Press(b, Qt::Key_Return);
        EXPECT_EQ(recorder.dialogs.size(), 1u) << caption << ": Enter did not press it";
        EXPECT_TRUE(recorder.closed.empty()) << caption << ": Enter pressed OK";
    }
    EXPECT_FALSE(files.FileExists(dir.Path("autostart/Keyvane.desktop"))) << "OK wrote the autostart entry";

    TFAbout ab(rctx);
    AboutView about(ab);
    about.show();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        for (const char* caption : {"Web page", "Forum", "Donate"}) {
            shell.launches.clear();
            Press(PushButton(about, caption), key);
            EXPECT_EQ(shell.launches.size(), 1u) << caption << " and key " << key;
        }
    }
}

// The Qt dialog is made once and reused; it must still open with the focus on its first
// control, so that an Enter at once does not add the previous values again.
TEST_F(Views, EditorOpensWithTheFocusOnNameInBothModesEveryTime) {
    Build(test::ListFile({test::ListRow("One", "/none").Key("A")}));
    DialogView& dialog = gui.DialogFor(*editor);
    QLineEdit* name = dialog.findChildren<QLineEdit*>()[0];
    std::vector<std::string> focused;
    gui.MainViewFor(*main);
    for (int round = 0; round < 2; ++round) {
        for (bool add : {true, false}) {
            QTimer::singleShot(0, &dialog, [&] {
                QWidget* f = dialog.focusWidget();
                focused.push_back(f == name ? "Name" : f == nullptr ? "none" : FieldName(f).toStdString());
                PushButton(dialog, "OK")->setFocus();  // where the last opening leaves it
                dialog.reject();
            });
            if (add) {
                main->AdvToolBarButton1Click();
            } else {
                main->SG1DblClick();
            }
        }
    }
    EXPECT_EQ(focused, (std::vector<std::string>{"Name", "Name", "Name", "Name"}));
}

// Started without arguments: the first tick opens About modally.
class AboutAtStart : public Views {
protected:
    explicit AboutAtStart(bool sleeping) : Views({}, sleeping) {}
    // Closes the About dialog of the first tick and ends the program's loop.
    void End() {
        gui.CloseForm(*about);
        gui.Terminate();
    }
    // Runs the program's loop. A hang must fail, not block the suite: `timeoutMs` ends it.
    void RunGuarded(int timeoutMs) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [this] { End(); });
        guard.start(timeoutMs);
        gui.Run(*main);
    }
};

// Ticks must go on inside About's loop (Qt does not re-enter a timer's slot), so a held
// shortcut launches while it is open.
class StartWithoutArguments : public AboutAtStart {
protected:
    StartWithoutArguments() : AboutAtStart(/*sleeping=*/false) {}
};

TEST_F(StartWithoutArguments, ShortcutLaunchesWhileTheAboutDialogOfTheFirstTickIsOpen) {
    Build(test::ListFile({test::ListRow("Probe", "/bin/true").Flags("1010").Key("K")}));
    keys.down = {0x10, 0xA2, 'K'};
    bool aboutOpenAtLaunch = false;
    shell.onOpen = [&] {
        if (shell.launches.size() == 1) aboutOpenAtLaunch = gui.DialogFor(*about).isVisible();
        End();
    };
    RunGuarded(10000);
    ASSERT_FALSE(shell.launches.empty());
    EXPECT_TRUE(aboutOpenAtLaunch);
    EXPECT_TRUE(main->AboutShown);
    EXPECT_EQ(shell.launches[0].file, "/bin/true");
}

// The same with a keyboard that sleeps: the key goes down while the About dialog of the
// first tick is open, and the tick's nested timer sees it.
class StartWithoutArgumentsAsleep : public AboutAtStart {
protected:
    StartWithoutArgumentsAsleep() : AboutAtStart(/*sleeping=*/true) {}
};

TEST_F(StartWithoutArgumentsAsleep, ShortcutPressedWhileTheAboutDialogOfTheFirstTickIsOpenLaunches) {
    Build(test::ListFile({test::ListRow("Probe", "/bin/true").Flags("1010").Key("K")}));
    shell.onOpen = [&] {
        wakingKeys.ReleaseAll();
        End();
    };
    QTimer presser;  // presses once About is up
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (gui.DialogFor(*about).isVisible() && wakingKeys.down.empty()) wakingKeys.Press({0x10, 0xA2, 'K'});
    });
    presser.start(5);
    RunGuarded(20000);
    ASSERT_EQ(shell.launches.size(), 1u);
    EXPECT_EQ(shell.launches[0].file, "/bin/true");
}

// Asleep while no key is down: the tick runs at start, then only as a key goes down (every
// 10 ms until the tick that sees every key up) and after a change of the table or the row.
class SleepingViews : public Views {
protected:
    SleepingViews() : Views({"x"}, /*sleeping=*/true) {}
    // Starts the view's tick and waits for the tick of the start and the sleep after it.
    MainView& StartAsleep() {
        MainView& view = gui.MainViewFor(*main);
        view.StartTimers();
        EXPECT_TRUE(RunUntil([&] { return wakingKeys.refreshes >= 1 && !view.Ticking(); }));
        return view;
    }
};

TEST_F(SleepingViews, NoTimerRunsWhileNoKeyIsDownAndOneRunsWhileAKeyIsHeld) {
    Build(test::ListFile({test::ListRow("Probe", "/bin/true").Flags("0010").Key("K")}));
    MainView& view = StartAsleep();
    const int start = wakingKeys.refreshes;
    EXPECT_EQ(start, 1) << "one tick at start";
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(wakingKeys.refreshes, start) << "a tick while no key was down";
    EXPECT_FALSE(view.Ticking());
    wakingKeys.Press({'Q'});  // no row's key: ticks, launches nothing
    EXPECT_TRUE(RunUntil([&] { return wakingKeys.refreshes >= start + 5; })) << "no ticks while a key is held";
    wakingKeys.ReleaseAll();
    EXPECT_TRUE(RunUntil([&] { return !view.Ticking(); })) << "the tick went on after every key was up";
    EXPECT_TRUE(shell.launches.empty());
    view.StopTimers();
}

TEST_F(SleepingViews, AKeyPressedWhileAsleepLaunchesWithinOneTick) {
    Build(test::ListFile({test::ListRow("Probe", "/bin/true").Flags("0010").Key("K")}));
    MainView& view = StartAsleep();
    const int before = wakingKeys.refreshes;
    int tickOfLaunch = -1;
    shell.onOpen = [&] {
        tickOfLaunch = wakingKeys.refreshes;
        wakingKeys.ReleaseAll();
    };
    wakingKeys.Press({0xA2, 'K'});  // left Ctrl + K
    EXPECT_TRUE(RunUntil([&] { return !shell.launches.empty() && !view.Ticking(); }));
    ASSERT_EQ(shell.launches.size(), 1u);
    EXPECT_EQ(tickOfLaunch, before + 1) << "the first tick after the key went down launches";
    view.StopTimers();
}

TEST_F(SleepingViews, ATableChangeWhileAsleepUpdatesTheButtonsAndReportsABrokenRowAtOnce) {
    Build();
    MainView& view = StartAsleep();
    QToolButton* edit = ToolButton(view, "Edit...");
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->isEnabled());
    const int before = wakingKeys.refreshes;
    QString boxText;
    int tickOfBox = -1;
    QTimer closer;  // closes the error box as a user would
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxText = box->text();
            tickOfBox = wakingKeys.refreshes;
            box->done(QMessageBox::Ok);
        }
    });
    closer.start(5);
    // As an import or the editor would change it, on the way through a handler.
    QTimer::singleShot(0, [&] {
        main->SG1.Table.Write(col::Shortcut, 1, "Ctrl-Q" + kSuffix);
        main->SG1.Table.Write(col::Key, 1, "Q");
        main->SG1.Table.Write(col::Shift, 1, "maybe");
    });
    EXPECT_TRUE(RunUntil([&] { return !boxText.isEmpty() && edit->isEnabled() && !view.Ticking(); }));
    EXPECT_EQ(boxText.toStdString(), "'maybe' is not a valid boolean value.");
    EXPECT_EQ(tickOfBox, before + 1) << "reported by the first tick after the change";
    view.StopTimers();
}

TEST_F(Views, TheListWrittenOrRenamedIntoPlaceOutsideIsLoadedThroughTheFolderWatch) {
    using test::ListFile;
    using test::ListRow;
    Build(ListFile({ListRow("First", "/none").Key("A")}));
    GridView* grid = gui.MainViewFor(*main).Grid();
    const auto rows = [&] { return grid->model()->rowCount(); };
    const auto shows = [&](const char* name) { return rows() >= 1 && Shown(grid, rows() - 1, 2).toString() == name; };
    dir.Write("shortcut.list", ListFile({ListRow("First", "/none"), ListRow("Rewritten", "/none")}));
    EXPECT_TRUE(RunUntil([&] { return shows("Rewritten"); }));
    dir.Write("new.tmp", ListFile({ListRow("Renamed", "/none")}));
    std::filesystem::rename(dir.Path("new.tmp"), dir.Path("shortcut.list"));
    EXPECT_TRUE(RunUntil([&] { return shows("Renamed") && rows() == 1; }));
    // The file renamed into place is watched in its turn: a write inside it is seen.
    dir.Write("shortcut.list", ListFile({ListRow("Again", "/none")}));
    EXPECT_TRUE(RunUntil([&] { return shows("Again"); }));
}

TEST_F(Views, AWriterThatHoldsTheListOpenIsReadWhenItClosesIt) {
    using test::ListFile;
    using test::ListRow;
    Build(ListFile({ListRow("First", "/none")}));
    GridView* grid = gui.MainViewFor(*main).Grid();
    const std::string whole = ListFile({ListRow("One", "/none"), ListRow("Two", "/none")});
    {
        std::ofstream writer(dir.Path("shortcut.list"), std::ios::binary | std::ios::trunc);
        writer << whole.substr(0, whole.size() / 2) << std::flush;
        RunUntil([] { return false; }, 1500);  // several waits, each longer than the settling time
        EXPECT_EQ(main->SG1.Table.Visible(col::Name, 1), "First") << "a list loaded while it was being written";
        writer << whole.substr(whole.size() / 2) << std::flush;
    }
    EXPECT_TRUE(RunUntil([&] { return grid->model()->rowCount() == 2 && Shown(grid, 1, 2).toString() == "Two"; }));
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
    EXPECT_EQ(icons.Fetch(""), 0u);
    // A folder row shows a folder, as on Windows; folders share their lookup too.
    std::filesystem::create_directory(dir.Path("sub"));
    const IconHandle folder = icons.Fetch(dir.Path()), sub = icons.Fetch(dir.Path("sub"));
    EXPECT_NE(folder, 0u) << "a folder got no icon";
    EXPECT_NE(sub, 0u);
    EXPECT_EQ(icons.Lookups(), 2);
    icons.Release(hb), icons.Release(folder), icons.Release(sub);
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
    const QImage enabled = ToolbarIcon(Picture24::Edit).pixmap(24).toImage();
    const QImage disabled = ToolbarIcon(Picture24::Edit).pixmap(24, QIcon::Disabled).toImage();
    EXPECT_EQ(disabled.size(), QSize(24, 24));
    EXPECT_NE(disabled, enabled) << "a disabled button's picture is greyed";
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
