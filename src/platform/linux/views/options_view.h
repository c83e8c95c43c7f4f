// The Options dialog: start at login, export and import.
#pragma once

#include "platform/linux/views/dialog.h"

class QCheckBox;
class QPushButton;

namespace keyvane {
class TFOptions;
}  // namespace keyvane

namespace keyvane::qt {

class OptionsView : public DialogView {
public:
    explicit OptionsView(TFOptions& form);
    void Mirror() override;
    void Store() override;

private:
    TFOptions& f_;
    QCheckBox* startWithWin_;
    QPushButton* export_;
    QPushButton* import_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace keyvane::qt
