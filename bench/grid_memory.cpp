// The grid's own memory: the heap in use once the main window's grid has been built, shown at
// its designed size and painted at the top and at the bottom of a table of ROWS rows, less
// the heap in use before (the table filled, its icons fetched, a window with some text
// painted). Prints "<rows> <bytes>".
//   grid_memory ROWS        the grid
//   grid_memory ROWS bare   a plain QTableView over a model of ROWS empty rows, the same way:
//                           what the toolkit's view keeps for itself at that row count
// Runs on Qt's offscreen platform; Linux only (glibc's mallinfo2).
#include <malloc.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/linux/views/grid_view.h"
#include "platform/linux/icons.h"
#include "store/icons.h"
#include "store/table.h"
#include "store/text.h"
#include "ui/controls.h"
#include "ui/layout.h"

namespace {

size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;  // small blocks, and the large ones malloc maps on their own
}

void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

class EmptyRows : public QAbstractTableModel {
public:
    explicit EmptyRows(int rows) : rows_(rows) {}
    int rowCount(const QModelIndex&) const override { return rows_; }
    int columnCount(const QModelIndex&) const override { return 6; }
    QVariant data(const QModelIndex&, int) const override { return {}; }

private:
    int rows_;
};

// Shows `view` below the toolbar's place, paints it at the top, then at the bottom with the
// last row current, and prints the heap taken since `before`.
void Measure(QAbstractItemView& view, const std::function<void(int)>& select, int rows, size_t before) {
    using namespace keyvane::layout;
    view.setGeometry(0, kGridTop, kMainClient.width, kMainClient.height - kGridTop);
    view.show();
    select(0);
    Settle();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    select(rows - 1);
    Settle();
    std::printf("%d %zu\n", rows, HeapInUse() - before);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int rows = std::atoi(argv[1]);

    using namespace keyvane;
    ShortcutTable table;
    table.SetRowCount(rows + 1);
    const std::string suffix(kCenterSuffix);
    const std::string self = "/proc/self/exe";
    for (int r = 1; r <= rows; ++r) {
        const std::string key = std::string("F").append(std::to_string(1 + r % 12));
        table.Write(col::Shortcut, r, std::string("Shift-Alt-Ctrl-Win-").append(key).append(suffix));
        table.Write(col::Name, r, std::string("Shortcut ").append(std::to_string(r)).append(suffix));
        table.Write(col::FileName, r, self);
        table.Write(col::Startup, r, std::string("Normal").append(suffix));
        for (int c = col::Shift; c <= col::Win; ++c) table.Write(c, r, "1");
        table.Write(col::Key, r, key);
    }
    QtIconSource icons;
    IconList pictures(icons);
    pictures.Rebuild(table);
    QWidget window;  // the window that holds the grid, and its backing store
    window.resize(layout::kMainClient.width, layout::kMainClient.height);
    // Some text drawn before: the font database, which any window with text loads and whose
    // size follows the fonts installed, is not the grid's.
    QLabel caption("Keyvane", &window);
    window.show();
    Settle();

    const size_t before = HeapInUse();
    if (argc > 2 && std::strcmp(argv[2], "bare") == 0) {
        EmptyRows model(rows);
        QTableView view(&window);
        view.verticalHeader()->hide();
        view.setModel(&model);
        Measure(
            view, [&](int row) { view.setCurrentIndex(model.index(row, 1)); }, rows, before);
    } else {
        StringGrid state{table};
        qt::GridView grid(state, icons, &window);
        Measure(
            grid, [&](int row) { grid.SelectRow(row); }, rows, before);
    }
    return 0;
}
