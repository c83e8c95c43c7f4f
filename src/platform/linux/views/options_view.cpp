/*
 * Builds the Options dialog from the form's captions, lays out a group with the login check box
 * and the export and import buttons above the OK and Cancel row, and sends each button's click to
 * the form's handler. Mirror and Store copy the check box between the form and the widget.
 */
#include "platform/linux/views/options_view.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/linux/qt_text.h"
#include "ui/options.h"

namespace keyvane::qt {

OptionsView::OptionsView(TFOptions& form) : DialogView(form), f_(form) {
    startWithWin_ = new QCheckBox(Q(f_.CStartWithWin.Caption));
    export_ = new QPushButton(Q(f_.Button1.Caption));
    import_ = new QPushButton(Q(f_.Button2.Caption));
    auto* group = new QGroupBox;
    auto* g = new QVBoxLayout(group);
    g->setContentsMargins(6, 6, 6, 6);
    g->addWidget(startWithWin_);
    g->addWidget(export_);
    g->addWidget(import_);

    // Enter on a focused export or import button presses that button, not OK (buttons of a
    // Qt dialog are auto-default unless told otherwise).
    QHBoxLayout* buttons = OkCancelRow(f_.BitBtn1, f_.BitBtn2, ok_, cancel_);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);
    v->addWidget(group);
    v->addStretch(1);
    v->addLayout(buttons);

    using O = layout::OptionsControl;
    // The pairs tie each designed control to its widget; InTabOrder orders them by
    // kOptionsTabOrder before ChainFocus links their focus.
    ChainFocus(layout::InTabOrder<QWidget*>(layout::kOptionsTabOrder, {{O::CStartWithWin, startWithWin_},
                                                                       {O::Button1, export_},
                                                                       {O::Button2, import_},
                                                                       {O::BitBtn1, ok_},
                                                                       {O::BitBtn2, cancel_}}));

    Fix(layout::kOptionsClient);
    // OK runs the form's BitBtn1Click through Call, while Cancel only rejects the dialog and calls
    // no handler of the form.
    connect(ok_, &QPushButton::clicked, this, [this] { Call([this] { f_.BitBtn1Click(); }); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(export_, &QPushButton::clicked, this, [this] { Call([this] { f_.Button1Click(); }); });
    connect(import_, &QPushButton::clicked, this, [this] { Call([this] { f_.Button2Click(); }); });
}

void OptionsView::Mirror() { startWithWin_->setChecked(f_.CStartWithWin.Checked); }

// The reverse of Mirror: the widget's state goes back into CStartWithWin.Checked.
void OptionsView::Store() { f_.CStartWithWin.Checked = startWithWin_->isChecked(); }

}  // namespace keyvane::qt
