#pragma once

#include "platform/win32/views/dialog.h"

namespace keyvane {
class TFOptions;
}

namespace keyvane::win {

// "Options": start with Windows, export and import, OK and Cancel.
class OptionsView : public DialogView {
public:
    OptionsView(HINSTANCE inst, TFOptions& form);
    void Store() override;

protected:
    void Build() override;
    void Layout() override;
    void Mirror() override;
    void Command(int id, int code) override;

private:
    TFOptions& options_;
};

}  // namespace keyvane::win
