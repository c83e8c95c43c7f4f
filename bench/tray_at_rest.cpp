// What any Qt Widgets program of this kind costs at rest: a tray icon with a one-item menu
// and a main window that is built but never shown. Keyvane's memory at rest is measured
// beside it.
//   tray_at_rest              the window is never shown
//   tray_at_rest shown-once   the window holds a toolbar of five captioned buttons and a
//                             six-column table, is shown, and hides itself 10 ms later, as
//                             Keyvane's window does when it starts with /auto
#include <QApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QPixmap>
#include <QStandardItemModel>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap picture(16, 16);
    picture.fill(Qt::darkCyan);
    QMainWindow window;
    window.setWindowTitle("Tray at rest");
    window.resize(516, 240);
    if (argc > 1 && std::strcmp(argv[1], "shown-once") == 0) {
        QToolBar* bar = window.addToolBar("Commands");
        bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        for (const char* caption : {"Add...", "Edit...", "Delete", "Options...", "About"})
            bar->addAction(QIcon(picture), caption);
        auto* model = new QStandardItemModel(1, 6, &window);
        model->setHorizontalHeaderLabels({"Icon", "Shortcut", "Description", "Filename", "Parameters", "Startup"});
        auto* table = new QTableView;
        table->setModel(model);
        table->verticalHeader()->hide();
        window.setCentralWidget(table);
        window.show();
        QTimer::singleShot(10, &window, &QWidget::hide);
    }
    QMenu menu;
    menu.addAction("Exit", &app, &QApplication::quit);
    QSystemTrayIcon tray{QIcon(picture)};
    tray.setToolTip("Tray at rest");
    tray.setContextMenu(&menu);
    tray.show();
    return QApplication::exec();
}
