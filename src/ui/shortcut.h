#pragma once

#include "ui/context.h"
#include "ui/controls.h"

namespace keyvane {

// The shortcut editor, used for adding and for editing. Its fields are never reset.
class TFShortcut : public Form {
public:
    explicit TFShortcut(Context& ctx);

    Edit EName;
    Edit EFileName;
    Edit EParameters;
    ComboBox CStartup;
    CheckBox RShift{"Shift", true};
    CheckBox RAlt{"Alt", false};
    CheckBox RCtrl{"Ctrl", true};
    CheckBox RWin{"Win", false};
    ComboBox CKey;
    Button BitBtn1{"OK", true};
    Button BitBtn2{"Cancel", true};

    bool AddMode = false;

    void BitBtn1Click();       // OK
    void EFileNameClickBtn();  // the browse button, and F4 in the file-name field
};

}  // namespace keyvane
