// The shortcut editor: Add... and Edit...
#pragma once

#include "platform/linux/views/dialog.h"

// Only pointers are declared here, so forward declarations spare this header the Qt widget
// headers.
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace keyvane {
class TFShortcut;
}  // namespace keyvane

namespace keyvane::qt {

class EditorView : public DialogView {
public:
    explicit EditorView(TFShortcut& form);
    void Mirror() override;
    void Store() override;

private:
    TFShortcut& f_;
    // Created in the constructor and placed in its layouts, which make the dialog their parent;
    // set for the view's whole life.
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

}  // namespace keyvane::qt
