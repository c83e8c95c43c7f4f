/*
 * Draws every icon with QPainter at run time instead of loading image files. Each picture starts
 * on a transparent square pixmap from Canvas, is painted antialiased and wrapped in a QIcon.
 * ProgramIcon bundles the key-cap picture at several sizes, ToolbarIcon gives one 24-pixel picture
 * per Picture24 value, and ExitIcon draws a 16-pixel arc broken at the top with a line through the
 * gap.
 */
#include "platform/linux/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace keyvane {

namespace {

const QColor kNavy(31, 64, 128);
const QColor kBlue(58, 120, 216);

QPixmap Canvas(int size) {
    QPixmap pm(size, size);
    // A new QPixmap's contents are undefined, so it is cleared to transparent before painting.
    pm.fill(Qt::transparent);
    return pm;
}

// A key cap with a vane-like arrow on it, in a unit square scaled to `size`.
QPixmap DrawProgram(int size) {
    QPixmap pm = Canvas(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Every coordinate below is in a 32-unit square. At size 16 the scale is 0.5, so the
    // 28-unit-wide key cap becomes 14 pixels.
    p.scale(size / 32.0, size / 32.0);
    // A vertical gradient from the top edge (y 0) to the bottom (y 32): lighter at the top, darker
    // at the bottom.
    QLinearGradient g(0, 0, 0, 32);
    g.setColorAt(0, QColor(96, 156, 240));
    g.setColorAt(1, QColor(28, 78, 170));
    p.setPen(QPen(kNavy, 1.2));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2, 3, 28, 26), 6, 6);
    p.setBrush(QColor(255, 255, 255, 235));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(6, 6, 20, 17), 3, 3);
    // A closed seven-point outline: a shaft from lower left toward upper right, widening into a
    // head near (23, 8.5).
    QPainterPath arrow;
    arrow.moveTo(9, 19);
    arrow.lineTo(19, 11);
    arrow.lineTo(16.5, 10);
    arrow.lineTo(23, 8.5);
    arrow.lineTo(21.5, 15);
    arrow.lineTo(20.5, 12.5);
    arrow.lineTo(11, 20.5);
    arrow.closeSubpath();
    p.setBrush(kBlue.darker(120));
    p.drawPath(arrow);
    return pm;
}

QPixmap DrawTool(Picture24 which) {
    QPixmap pm = Canvas(24);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Draws straight in 24-pixel coordinates with no scaling; the cases paint add, edit, delete,
    // options and about pictures.
    switch (which) {
        case Picture24::Add:
            p.setPen(QPen(QColor(30, 120, 40), 1));
            p.setBrush(QColor(70, 180, 80));
            p.drawRoundedRect(QRectF(9.5, 3.5, 5, 17), 1.5, 1.5);
            p.drawRoundedRect(QRectF(3.5, 9.5, 17, 5), 1.5, 1.5);
            p.setPen(Qt::NoPen);
            p.drawRect(QRectF(10, 10, 4, 4));
            break;
        case Picture24::Edit: {
            // The pencil is drawn upright around the origin, and the frame is turned 45 degrees so
            // it lies diagonally across the square's centre.
            p.translate(12, 12);
            p.rotate(45);
            p.setPen(QPen(QColor(120, 80, 20), 1));
            p.setBrush(QColor(240, 190, 60));
            p.drawRect(QRectF(-3, -10, 6, 15));
            p.setBrush(QColor(240, 200, 170));
            QPolygonF tip{QPointF(-3, 5), QPointF(3, 5), QPointF(0, 10)};
            p.drawPolygon(tip);
            p.setBrush(QColor(230, 120, 130));
            p.drawRect(QRectF(-3, -12, 6, 3));
            break;
        }
        case Picture24::Delete:
            p.setPen(QPen(QColor(200, 40, 40), 4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(6, 6), QPointF(18, 18));
            p.drawLine(QPointF(18, 6), QPointF(6, 18));
            break;
        case Picture24::Options: {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(110, 120, 135));
            p.translate(12, 12);
            // Eight teeth, each turned 45 degrees from the last; 8 × 45 = 360, so the frame ends
            // as it started. The disc and light hole drawn next finish the gear.
            for (int i = 0; i < 8; ++i) {
                p.drawRect(QRectF(-2, -10.5, 4, 5));
                p.rotate(45);
            }
            p.drawEllipse(QPointF(0, 0), 7.5, 7.5);
            p.setBrush(QColor(235, 240, 248));
            p.drawEllipse(QPointF(0, 0), 3, 3);
            break;
        }
        case Picture24::About:
            p.setPen(QPen(kNavy, 1));
            p.setBrush(kBlue);
            p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(10.5, 6, 3, 3));
            p.drawRoundedRect(QRectF(10.5, 10.5, 3, 8), 1, 1);
            break;
    }
    return pm;
}

}  // namespace

QIcon ProgramIcon() {
    QIcon icon;
    // Qt picks among these five pixmaps by the size asked for.
    for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(DrawProgram(size));
    return icon;
}

QIcon ToolbarIcon(Picture24 which) { return QIcon(DrawTool(which)); }

QIcon ExitIcon() {
    QPixmap pm = Canvas(16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(190, 40, 40), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree: the arc starts at 120 degrees and sweeps 300,
    // leaving a 60-degree gap at the top where the line is drawn.
    p.drawArc(QRectF(3, 3, 10, 10), 120 * 16, 300 * 16);
    p.drawLine(QPointF(8, 1.5), QPointF(8, 7.5));
    return QIcon(pm);
}

}  // namespace keyvane
