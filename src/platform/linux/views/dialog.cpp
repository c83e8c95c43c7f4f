#include "platform/linux/views/dialog.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

#include "platform/linux/qt_text.h"
#include "platform/linux/views/artwork.h"
#include "ui/controls.h"

namespace keyvane::qt {

void MirrorCombo(QComboBox* box, const ComboBox& state) {
    if (box->count() != static_cast<int>(state.Items.size())) {
        box->clear();
        for (const auto& item : state.Items) box->addItem(Q(item));
    }
    box->setCurrentIndex(state.ItemIndex);
}

QLabel* BuddyLabel(const QString& text, QWidget* field) {
    auto* label = new QLabel(text);
    label->setBuddy(field);
    return label;
}

// OK (the default button) and Cancel side by side at the right.
QHBoxLayout* OkCancelRow(const Button& okState, const Button& cancelState, QPushButton*& ok, QPushButton*& cancel) {
    ok = new QPushButton(Q(okState.Caption));
    cancel = new QPushButton(Q(cancelState.Caption));
    ok->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

DialogView::DialogView(Form& form) : form_(form) {
    setWindowTitle(Q(form.Caption));
    setWindowIcon(ProgramIcon());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
}

// The size of the layout, grown where this system's fonts need more room, so that no caption
// is cut.
void DialogView::Fix(layout::Size designed) {
    const QSize need = layout() != nullptr ? layout()->minimumSize() : QSize();
    setFixedSize(std::max(designed.width, need.width()), std::max(designed.height, need.height()));
}

void DialogView::RunModal() {
    Mirror();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // The dialog is reused, and Qt would give the focus back to the control that had it at
    // the last closing; a Windows dialog opens with it on its first control every time.
    if (first_ != nullptr) first_->setFocus(Qt::TabFocusReason);
    exec();
    Store();
}

}  // namespace keyvane::qt
