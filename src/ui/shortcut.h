#pragma once

#include <string>
#include <vector>

#include "ui/context.h"
#include "ui/controls.h"

namespace keyvane {

// The shortcut editor, used for adding and for editing. Its fields are never reset.
class TFShortcut : public ModalForm {
public:
    explicit TFShortcut(Context& ctx);
    void Accept(ModalFormVisitor& visitor) override { visitor.Visit(*this); }

    Edit EName;         // the shortcut's name
    Edit EFileName;     // the file to open, with a browse button
    Edit EParameters;   // its command-line parameters
    ComboBox CStartup;  // the window mode: Normal, Maximized, Minimized
    CheckBox RShift{"Shift", true};
    CheckBox RAlt{"Alt", false};
    CheckBox RCtrl{"Ctrl", true};
    CheckBox RWin{"Win", false};
    ComboBox CKey;                   // the key with the modifiers: 0 to 9, A to Z, F1 to F12
    Button BitBtn1{"OK", true};      // the default button
    Button BitBtn2{"Cancel", true};  // the cancel button

    bool AddMode = false;
    // The cells of the row an edit was filled from, to find it again if the list is loaded
    // again while the dialog is open.
    std::vector<std::string> EditedRow;

    void BitBtn1Click();       // OK
    void EFileNameClickBtn();  // the browse button, and F4 in the file-name field
};

}  // namespace keyvane
