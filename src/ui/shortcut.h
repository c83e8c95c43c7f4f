#pragma once

#include "ui/context.h"
#include "ui/controls.h"

namespace keyvane {

// The shortcut editor, used for adding and for editing. Its fields are never reset.
class TFShortcut : public ModalForm {
public:
    explicit TFShortcut(Context& ctx);
    void Accept(ModalFormVisitor& visitor) override { visitor.Visit(*this); }

    Edit EName;
    Edit EFileName;
    Edit EParameters;
    ComboBox CStartup;
    CheckBox RShift{"Shift", true};
    CheckBox RAlt{"Alt", false};
    CheckBox RCtrl{"Ctrl", true};
    CheckBox RWin{"Win", false};
    ComboBox CKey;
    Button BitBtn1{"OK", true};      // the default button
    Button BitBtn2{"Cancel", true};  // the cancel button

    bool AddMode = false;

    void BitBtn1Click();       // OK
    void EFileNameClickBtn();  // the browse button, and F4 in the file-name field
};

}  // namespace keyvane
