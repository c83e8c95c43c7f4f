/*
 * Builds the About dialog from the form's captions: a painted band holding the title, the program
 * icon, a line of text and a clickable link, with three buttons in a grid below it. Mirror and
 * Store are empty, so the dialog shows only captions. Each click reaches the form through Call,
 * which stores the widgets, runs the handler guarded and mirrors back. Escape is swallowed, so the
 * dialog does not close on it.
 */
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
#include "ui/layout.h"

namespace keyvane::qt {

namespace {

// The upper band: a gradient from white to a light blue-white, a line along its bottom.
class AboutBand : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The gradient runs across the width, from white at the left edge to the blue-white at the
        // right.
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, QColor(238, 244, 253));
        p.fillRect(rect(), g);
        p.setPen(QColor(176, 190, 210));
        // height() - 1 is the last pixel row inside the widget; at height() the line would fall
        // outside and not show.
        p.drawLine(0, height() - 1, width(), height() - 1);
    }
};

// A line of the band in a font of the layout, in the desktop's family.
QLabel* StyledLabel(const QString& text, const layout::Font& design) {
    auto* label = new QLabel(text);
    // Starting from the label's own font keeps the desktop's family; only size, weight, italic and
    // underline come from the layout.
    QFont font = label->font();
    font.setPixelSize(design.pixels);
    font.setWeight(QFont::Weight(design.weight));
    font.setItalic(design.italic);
    font.setUnderline(design.underline);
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
    b->addWidget(StyledLabel(Q(f_.Label10), layout::kAboutTitleFont));
    auto* image = new QLabel;
    image->setPixmap(ProgramIcon().pixmap(layout::kAboutIconSize, layout::kAboutIconSize));
    image->setAlignment(Qt::AlignCenter);
    b->addWidget(image);
    b->addWidget(StyledLabel(Q(f_.Label1), layout::kAboutFreewareFont));
    // The caption is HTML-escaped before it goes into the anchor, so a < or & in it shows as text.
    // The href is never followed: linkActivated runs the form's handler instead.
    auto* link = StyledLabel(QString("<a href=\"#\" style=\"color: navy;\">%1</a>").arg(Q(f_.Label2).toHtmlEscaped()),
                             layout::kAboutLinkFont);
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    link->setCursor(Qt::PointingHandCursor);
    // The accessible name is the plain caption, not the rich-text markup the label holds.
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
    // The pairs tie the layout's control names to the widgets; the resulting array sets the Tab
    // chain and the button that has the focus at each opening.
    ChainFocus(layout::InTabOrder<QWidget*>(layout::kAboutTabOrder,
                                            {{A::Button1, donate}, {A::Button2, forum}, {A::Button3, web}}));

    // Must come after the layout is complete, since Fix reads its minimum size to grow the
    // designed client size.
    Fix(layout::kAboutClient);
    connect(web, &QPushButton::clicked, this, [this] { Call([this] { f_.Button3Click(); }); });
    connect(forum, &QPushButton::clicked, this, [this] { Call([this] { f_.Button2Click(); }); });
    connect(donate, &QPushButton::clicked, this, [this] { Call([this] { f_.Button1Click(); }); });
}

void AboutView::keyPressEvent(QKeyEvent* event) {
    // Accepted and dropped: QDialog's own handler would reject the dialog on Escape.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    DialogView::keyPressEvent(event);
}

}  // namespace keyvane::qt
