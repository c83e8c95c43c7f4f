/*
 * Builds the shortcut editor used for both adding and editing: a Description group with name,
 * filename plus a browse button, parameters and startup choice; a Keyboard shortcut group with
 * four modifier boxes and a key list; then OK and Cancel. Mirror copies the form's state into the
 * widgets and Store copies it back. OK and browse run the form's handlers through Call, so each
 * handler sees the current entries and its results show at once. Cancel only ends the loop, and
 * RunModal still stores the widgets afterwards.
 */
#include "platform/linux/views/editor_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/linux/qt_text.h"
#include "ui/shortcut.h"

namespace keyvane::qt {

EditorView::EditorView(TFShortcut& form) : DialogView(form), f_(form) {
    name_ = new QLineEdit;
    file_ = new QLineEdit;
    params_ = new QLineEdit;
    startup_ = new QComboBox;
    // Tab skips the browse button; F4 in the filename field, set up below, runs the same handler.
    auto* browse = new QToolButton;
    browse->setText("...");
    browse->setAccessibleName("Browse");
    browse->setFocusPolicy(Qt::NoFocus);  // not in the designed tab order; F4 reaches it

    auto* description = new QGroupBox("Description");
    auto* grid = new QGridLayout(description);
    grid->setContentsMargins(8, 6, 8, 8);
    grid->setVerticalSpacing(5);
    grid->addWidget(BuddyLabel("Name:", name_), 0, 0);
    // Name spans columns 1 and 2, so it is as wide as the filename and browse button together.
    grid->addWidget(name_, 0, 1, 1, 2);
    grid->addWidget(BuddyLabel("Filename:", file_), 1, 0);
    grid->addWidget(file_, 1, 1);
    grid->addWidget(browse, 1, 2);
    grid->addWidget(BuddyLabel("Parameters:", params_), 2, 0);
    grid->addWidget(params_, 2, 1, 1, 2);
    grid->addWidget(BuddyLabel("Startup:", startup_), 3, 0);
    grid->addWidget(startup_, 3, 1, 1, 2);
    // Only the field column stretches; the labels and the browse button keep their natural widths.
    grid->setColumnStretch(1, 1);

    shift_ = new QCheckBox(Q(f_.RShift.Caption));
    alt_ = new QCheckBox(Q(f_.RAlt.Caption));
    ctrl_ = new QCheckBox(Q(f_.RCtrl.Caption));
    win_ = new QCheckBox(Q(f_.RWin.Caption));
    key_ = new QComboBox;
    key_->setAccessibleName("Key");  // it has no label; AT-SPI shows the description
    key_->setAccessibleDescription("Key");
    key_->setMaxVisibleItems(20);
    key_->setMinimumWidth(60);
    auto* keyboard = new QGroupBox("Keyboard shortcut");
    auto* row = new QHBoxLayout(keyboard);
    row->setContentsMargins(8, 6, 8, 8);
    // The casts give the braced list one element type; four different pointer types would not
    // deduce an initializer list.
    for (QWidget* w : {static_cast<QWidget*>(shift_), static_cast<QWidget*>(alt_), static_cast<QWidget*>(ctrl_),
                       static_cast<QWidget*>(win_)})
        row->addWidget(w);
    // The stretch pushes the key list to the right edge of the group.
    row->addStretch(1);
    row->addWidget(key_);

    // ok_ and cancel_ are filled through the reference parameters; they must exist before the tab
    // chain and the connections below use them.
    QHBoxLayout* buttons = OkCancelRow(f_.BitBtn1, f_.BitBtn2, ok_, cancel_);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);
    v->addWidget(description);
    v->addWidget(keyboard);
    v->addStretch(1);
    v->addLayout(buttons);

    using E = layout::EditorControl;
    // Every editable widget and both buttons go in; the browse button is left out on purpose,
    // matching its NoFocus policy.
    ChainFocus(layout::InTabOrder<QWidget*>(layout::kEditorTabOrder, {{E::EName, name_},
                                                                      {E::EFileName, file_},
                                                                      {E::EParameters, params_},
                                                                      {E::CStartup, startup_},
                                                                      {E::RShift, shift_},
                                                                      {E::RAlt, alt_},
                                                                      {E::RCtrl, ctrl_},
                                                                      {E::RWin, win_},
                                                                      {E::CKey, key_},
                                                                      {E::BitBtn1, ok_},
                                                                      {E::BitBtn2, cancel_}}));

    // After every widget is in the layout, so its minimum size counts them all.
    Fix(layout::kEditorClient);
    connect(ok_, &QPushButton::clicked, this, [this] { Call([this] { f_.BitBtn1Click(); }); });
    // No handler runs for Cancel: reject ends exec, and RunModal's Store still copies the widgets
    // into the form.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse, &QToolButton::clicked, this, [this] { Call([this] { f_.EFileNameClickBtn(); }); });
    // WidgetShortcut: F4 fires only while the filename field has the focus.
    auto* f4 = new QShortcut(QKeySequence(Qt::Key_F4), file_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(f4, &QShortcut::activated, this, [this] { Call([this] { f_.EFileNameClickBtn(); }); });
}

void EditorView::Mirror() {
    name_->setText(Q(f_.EName.Text));
    file_->setText(Q(f_.EFileName.Text));
    params_->setText(Q(f_.EParameters.Text));
    // MirrorCombo refills the list only when its item count differs from the state's, then sets
    // the index.
    MirrorCombo(startup_, f_.CStartup);
    shift_->setChecked(f_.RShift.Checked);
    alt_->setChecked(f_.RAlt.Checked);
    ctrl_->setChecked(f_.RCtrl.Checked);
    win_->setChecked(f_.RWin.Checked);
    MirrorCombo(key_, f_.CKey);
    // The enabled states are taken from the form on every Mirror, so a handler can turn OK off or
    // on.
    ok_->setEnabled(f_.BitBtn1.Enabled);
    cancel_->setEnabled(f_.BitBtn2.Enabled);
}

void EditorView::Store() {
    f_.EName.Text = U(name_->text());
    f_.EFileName.Text = U(file_->text());
    f_.EParameters.Text = U(params_->text());
    // currentIndex is -1 when the list has no current item, and that value goes into the state as
    // it is.
    f_.CStartup.ItemIndex = startup_->currentIndex();
    f_.RShift.Checked = shift_->isChecked();
    f_.RAlt.Checked = alt_->isChecked();
    f_.RCtrl.Checked = ctrl_->isChecked();
    f_.RWin.Checked = win_->isChecked();
    f_.CKey.ItemIndex = key_->currentIndex();
}

}  // namespace keyvane::qt
