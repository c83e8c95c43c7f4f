#pragma once

#include <QDialog>

#include <array>

#include "ui/context.h"
#include "ui/controls.h"
#include "ui/layout.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace keyvane::qt {

// Widgets that the dialogs build alike: a combo box filled from its state, a label that names
// its field, OK (the default button) and Cancel side by side at the right.
void MirrorCombo(QComboBox* box, const ComboBox& state);
QLabel* BuddyLabel(const QString& text, QWidget* field);
QHBoxLayout* OkCancelRow(const Button& okState, const Button& cancelState, QPushButton*& ok, QPushButton*& cancel);

// Base of the three modal dialog views, over a form's control state.
class DialogView : public QDialog {
public:
    explicit DialogView(Form& form);
    Form& form() const { return form_; }
    virtual void Mirror() = 0;  // state to widgets
    virtual void Store() = 0;   // widgets to state
    // Shows the dialog in the middle of the screen and runs its loop until it closes.
    void RunModal();

protected:
    // Runs a handler of the window class: widgets in, the handler under Guarded, state out.
    template <class F>
    void Call(F&& handler) {
        Store();
        Guarded(form_.Ctx(), handler);
        Mirror();
    }
    void Fix(layout::Size designed);
    // Chains the focus through the widgets in their designed order; the first one has the
    // focus at every opening.
    template <size_t N>
    void ChainFocus(const std::array<QWidget*, N>& widgets) {
        for (size_t i = 0; i + 1 < N; ++i) QWidget::setTabOrder(widgets[i], widgets[i + 1]);
        first_ = widgets[0];
    }

private:
    Form& form_;
    QWidget* first_ = nullptr;
};

}  // namespace keyvane::qt
