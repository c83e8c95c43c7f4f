#include "platform/linux/views/artwork.h"

#include <QApplication>
#include <QDir>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <map>

namespace keyvane::qt {

namespace {

// Every size the build rendered of art/<name>.svg (cmake/Artwork.cmake), decoded only when
// drawn and never kept: Qt's own icons decode every size as they are made and keep them, and
// the program icon alone is 0.4 MiB decoded, held by every window, the tray and About.
class ArtEngine : public QIconEngine {
public:
    explicit ArtEngine(const QString& name) {
        const QDir art(":/art");
        const QString prefix = name + "-";
        // Matched by hand: a name filter would bring in the regular-expression engine.
        for (const QString& file : art.entryList(QDir::Files)) {
            if (!file.startsWith(prefix) || !file.endsWith(".png")) continue;
            bool ok = false;
            const int size = file.mid(prefix.size(), file.size() - prefix.size() - 4).toInt(&ok);
            if (ok) files_[size] = art.filePath(file);
        }
    }

    QIconEngine* clone() const override { return new ArtEngine(*this); }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const auto& [size, file] : files_) sizes.append(QSize(size, size));
        return sizes;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = Best(size);
        return side == 0 ? QSize() : QSize(side, side).boundedTo(size);
    }

    // The drawing of the requested size, or the nearest larger one made smaller, or the largest.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        const int side = Best(size);
        if (side == 0) return {};
        // Through QImage: a pixmap loaded from a file would stay in Qt's pixmap cache.
        QPixmap picture = QPixmap::fromImage(QImage(files_.at(side)));
        if (picture.width() > size.width() || picture.height() > size.height())
            picture = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (mode != QIcon::Normal) {  // a disabled button's picture, greyed as the style does
            QStyleOption option;
            option.palette = QApplication::palette();
            picture = QApplication::style()->generatedIconPixmap(mode, picture, &option);
        }
        return picture;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal scale = painter->device()->devicePixelRatio();
        QPixmap picture = pixmap(rect.size() * scale, mode, state);
        picture.setDevicePixelRatio(scale);
        painter->drawPixmap(rect, picture);
    }

private:
    int Best(const QSize& size) const {
        if (files_.empty()) return 0;
        const auto it = files_.lower_bound(std::max(size.width(), size.height()));
        return it != files_.end() ? it->first : files_.rbegin()->first;
    }

    std::map<int, QString> files_;  // side in pixels to resource path
};

QIcon FromArt(const QString& name) { return QIcon(new ArtEngine(name)); }

}  // namespace

QIcon ProgramIcon() { return FromArt("keyvane"); }

QIcon ToolbarIcon(Picture24 which) {
    const char* names[] = {"add", "edit", "delete", "options", "about"};
    return FromArt(names[static_cast<int>(which)]);
}

QIcon ExitIcon() { return FromArt("exit"); }

}  // namespace keyvane::qt
