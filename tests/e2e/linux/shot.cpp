// Saves a PNG of an X window (by id, or the whole screen for 0), through Qt's own grab.
// Usage: shot WINDOW_ID FILE.png
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: shot WINDOW_ID FILE.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const WId id = static_cast<WId>(std::strtoull(argv[1], nullptr, 0));
    const QPixmap pm = QGuiApplication::primaryScreen()->grabWindow(id);
    if (pm.isNull() || !pm.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "shot: could not save %s\n", argv[2]);
        return 1;
    }
    return 0;
}
