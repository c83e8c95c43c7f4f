// The grid's own memory: the heap in use once the main window's grid has been built, shown at
// its designed size and painted at the top and at the bottom of a table of ROWS rows, less
// the heap in use before (the table filled and its icons fetched). Prints "<rows> <bytes>".
// Runs on Qt's offscreen platform; Linux only (glibc's mallinfo2).
#include <malloc.h>

#include <QApplication>
#include <QScrollBar>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/grid_view.h"
#include "platform/linux/qt_services.h"
#include "store/icons.h"
#include "store/table.h"
#include "store/text.h"
#include "ui/layout.h"

namespace {

size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;  // small blocks, and the large ones malloc maps on their own
}

void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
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
    window.show();
    Settle();

    const size_t before = HeapInUse();
    {
        ShortcutGrid grid(table, icons, &window);
        grid.setGeometry(0, layout::kGridTop, layout::kMainClient.width, layout::kMainClient.height - layout::kGridTop);
        grid.show();
        grid.SelectRow(0);
        Settle();
        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
        grid.SelectRow(rows - 1);
        Settle();
        std::printf("%d %zu\n", rows, HeapInUse() - before);
    }
    return 0;
}
