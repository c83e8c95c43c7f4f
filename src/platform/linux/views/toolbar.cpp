#include "platform/linux/views/toolbar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/linux/qt_text.h"
#include "platform/linux/views/artwork.h"
#include "ui/layout.h"

namespace keyvane::qt {

namespace {

// The toolbar's pictures, in the order of TFMain::ToolbarButtons.
constexpr std::array<Picture24, 5> kToolbarPictures{Picture24::Add, Picture24::Edit, Picture24::Delete,
                                                    Picture24::Options, Picture24::About};

// A toolbar button: flat on the band; under the mouse a rounded yellow panel, darker while
// pressed.
class ToolButton : public QToolButton {
protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        if (isEnabled() && (isDown() || underMouse())) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Colour(layout::kHotBorder));
            painter.setBrush(Colour(isDown() ? layout::kPressedFill : layout::kHotFill));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        }
        painter.drawControl(QStyle::CE_ToolButtonLabel, option);
    }
};

void SetTextColour(QWidget* widget, layout::Rgb colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, Colour(colour));
    widget->setPalette(palette);
}

}  // namespace

ToolBand::ToolBand(const std::array<std::string, 5>& captions, const std::string& exitCaption,
                   std::function<void(size_t)> click, std::function<void()> exit) {
    // The band's height follows Qt's buttons and captions, taller than designed; the groups
    // keep their designed widths, the first group's left edge and the gap between them.
    const auto& groups = layout::kToolGroups;
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(groups[0].left, 1, groups[0].left, 2);  // the band's line below
    h->setSpacing(groups[1].left - (groups[0].left + groups[0].width));
    // Buttons follow each other without gaps, the first of a group at its designed left.
    std::array<std::vector<QToolButton*>, layout::kToolGroups.size()> members;
    std::array<int, layout::kToolGroups.size()> firstLeft{};
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const layout::ToolButton& place = layout::kToolButtons[i];
        const auto g = static_cast<size_t>(place.group);
        buttons_[i] = CreateButton(Q(captions[i]), ToolbarIcon(kToolbarPictures[i]), place.width);
        enabled_[i] = true;
        if (members[g].empty()) firstLeft[g] = place.left;
        members[g].push_back(buttons_[i]);
        connect(buttons_[i], &QToolButton::clicked, this, [click, i] { click(i); });
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        if (g > 0) {
            auto* line = new QFrame;
            line->setFrameShape(QFrame::VLine);
            SetTextColour(line, layout::kGroupBorder);  // a plain line takes the text colour
            h->addWidget(line);
        }
        QWidget* group = CreateGroup(groups[g].caption, firstLeft[g], members[g]);
        group->setFixedWidth(groups[g].width);
        h->addWidget(group);
    }
    h->addStretch(1);
    // At the right end, level with the groups' buttons.
    exit_ = CreateButton(Q(exitCaption), ExitIcon(), layout::kToolButtons.back().width);
    exit_->setVisible(false);
    connect(exit_, &QToolButton::clicked, this, std::move(exit));
    auto* exitColumn = new QVBoxLayout;
    exitColumn->setContentsMargins(0, 2, 0, 1);
    exitColumn->addWidget(exit_);
    exitColumn->addStretch(1);
    h->addLayout(exitColumn);
}

QToolButton* ToolBand::CreateButton(const QString& caption, const QIcon& icon, int width) {
    auto* b = new ToolButton;
    b->setText(caption);
    b->setIcon(icon);
    b->setIconSize(QSize(layout::kToolPictureSize, layout::kToolPictureSize));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setFixedWidth(width);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

QWidget* ToolBand::CreateGroup(const QString& caption, int firstLeft, const std::vector<QToolButton*>& buttons) {
    auto* group = new QWidget;
    auto* v = new QVBoxLayout(group);
    v->setContentsMargins(firstLeft, 2, 2, 1);
    v->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    for (QToolButton* b : buttons) row->addWidget(b);
    row->addStretch(1);
    v->addLayout(row);
    auto* label = new QLabel(caption);
    label->setAlignment(Qt::AlignCenter);
    SetTextColour(label, layout::kCaptionText);
    v->addWidget(label);
    return group;
}

void ToolBand::SetEnabled(size_t index, bool enabled) {
    if (enabled_[index] == enabled) return;
    enabled_[index] = enabled;
    buttons_[index]->setEnabled(enabled);
}

void ToolBand::SetExitVisible(bool visible) {
    if (exitVisible_ == visible) return;
    exitVisible_ = visible;
    exit_->setVisible(visible);
}

// A pale blue gradient from top to bottom over a line in the groups' colour.
void ToolBand::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, Colour(layout::kBandTop));
    fill.setColorAt(1, Colour(layout::kBandBottom));
    painter.fillRect(rect(), fill);
    painter.setPen(Colour(layout::kGroupBorder));
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}

}  // namespace keyvane::qt
