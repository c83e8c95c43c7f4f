// The About dialog.
#pragma once

#include "platform/linux/views/dialog.h"

namespace keyvane {
class TFAbout;
}  // namespace keyvane

namespace keyvane::qt {

class AboutView : public DialogView {
public:
    explicit AboutView(TFAbout& form);
    void Mirror() override {}
    void Store() override {}

protected:
    void keyPressEvent(QKeyEvent* event) override;  // Esc does not close it

private:
    TFAbout& f_;
};

}  // namespace keyvane::qt
