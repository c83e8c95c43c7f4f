#include "platform/linux/views/about_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/linux/qt_text.h"
#include "platform/linux/views/artwork.h"
#include "ui/about.h"

namespace keyvane {

namespace {

// The upper band: a gradient from white to a light blue-white, a line along its bottom.
class AboutBand : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, QColor(238, 244, 253));
        p.fillRect(rect(), g);
        p.setPen(QColor(176, 190, 210));
        p.drawLine(0, height() - 1, width(), height() - 1);
    }
};

QLabel* StyledLabel(const QString& text, int pixels, bool bold, bool italic) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

AboutView::AboutView(TFAbout& form) : DialogView(form), f_(form) {
    auto* band = new AboutBand;
    band->setFixedHeight(layout::kAboutBandHeight);
    auto* b = new QVBoxLayout(band);
    b->setContentsMargins(4, 8, 4, 8);
    b->setSpacing(2);
    b->addWidget(StyledLabel(Q(f_.Label10), 21, true, true));
    auto* image = new QLabel;
    image->setPixmap(ProgramIcon().pixmap(32, 32));
    image->setAlignment(Qt::AlignCenter);
    b->addWidget(image);
    b->addWidget(StyledLabel(Q(f_.Label1), 16, false, true));
    auto* link = StyledLabel(QString("<a href=\"#\" style=\"color: navy;\">%1</a>").arg(Q(f_.Label2).toHtmlEscaped()),
                             16, false, false);
    QFont light = link->font();
    light.setWeight(QFont::Light);
    link->setFont(light);
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    link->setCursor(Qt::PointingHandCursor);
    link->setAccessibleName(Q(f_.Label2));
    connect(link, &QLabel::linkActivated, this, [this] { Call([this] { f_.Label2Click(); }); });
    b->addWidget(link);

    auto* web = new QPushButton(Q(f_.Button3.Caption));
    auto* forum = new QPushButton(Q(f_.Button2.Caption));
    auto* donate = new QPushButton(Q(f_.Button1.Caption));
    auto* grid = new QGridLayout;
    grid->setContentsMargins(8, 8, 8, 8);
    grid->addWidget(web, 0, 0);
    grid->addWidget(forum, 0, 1);
    grid->addWidget(donate, 1, 0, 1, 2);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(band);
    v->addLayout(grid);
    using A = layout::AboutControl;
    ChainFocus(layout::InTabOrder<QWidget*>(layout::kAboutTabOrder,
                                            {{A::Button1, donate}, {A::Button2, forum}, {A::Button3, web}}));

    Fix(layout::kAboutClient);
    connect(web, &QPushButton::clicked, this, [this] { Call([this] { f_.Button3Click(); }); });
    connect(forum, &QPushButton::clicked, this, [this] { Call([this] { f_.Button2Click(); }); });
    connect(donate, &QPushButton::clicked, this, [this] { Call([this] { f_.Button1Click(); }); });
}

void AboutView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    DialogView::keyPressEvent(event);
}

}  // namespace keyvane
