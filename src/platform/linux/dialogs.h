#pragma once

#include <QDialog>

#include <array>

#include "ui/layout.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace keyvane {

class Form;
class TFShortcut;
class TFOptions;
class TFAbout;

// A modal dialog over a form's control state.
class FormDialog : public QDialog {
public:
    explicit FormDialog(Form& form);
    Form& form() const { return form_; }
    virtual void Load() = 0;   // state to widgets
    virtual void Store() = 0;  // widgets to state
    // Shows the dialog in the middle of the screen and runs its loop until it closes.
    void RunModal();

protected:
    // A handler with the widget values copied in first and the state copied back after.
    template <class F>
    void Handle(F&& handler);
    void Fix(layout::Size designed);
    // Chains the focus through the widgets in their designed order; the first one has the
    // focus at every opening.
    template <size_t N>
    void ChainFocus(const std::array<QWidget*, N>& widgets);

private:
    Form& form_;
    QWidget* first_ = nullptr;
};

class ShortcutDialog : public FormDialog {
public:
    explicit ShortcutDialog(TFShortcut& form);
    void Load() override;
    void Store() override;

private:
    TFShortcut& f_;
    QLineEdit* name_;
    QLineEdit* file_;
    QLineEdit* params_;
    QComboBox* startup_;
    QCheckBox* shift_;
    QCheckBox* alt_;
    QCheckBox* ctrl_;
    QCheckBox* win_;
    QComboBox* key_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

class OptionsDialog : public FormDialog {
public:
    explicit OptionsDialog(TFOptions& form);
    void Load() override;
    void Store() override;

private:
    TFOptions& f_;
    QCheckBox* startWithWin_;
    QPushButton* export_;
    QPushButton* import_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

class AboutDialog : public FormDialog {
public:
    explicit AboutDialog(TFAbout& form);
    void Load() override {}
    void Store() override {}

protected:
    void keyPressEvent(QKeyEvent* event) override;  // Esc does not close it

private:
    TFAbout& f_;
};

}  // namespace keyvane
