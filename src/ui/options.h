#pragma once

#include "ui/context.h"
#include "ui/controls.h"

namespace keyvane {

inline constexpr const char* kRunValueName = "Keyvane";

// Options: start with logon, export and import.
class TFOptions : public ModalForm {
public:
    explicit TFOptions(Context& ctx);
    void Accept(ModalFormVisitor& visitor) override { visitor.Visit(*this); }

    CheckBox CStartWithWin{"Start with Windows (minimized in tray)", false};
    Button Button1{"Export shortcuts...", true};  // export
    Button Button2{"Import shortcuts...", true};  // import
    Button BitBtn1{"OK", true};                   // the default button
    Button BitBtn2{"Cancel", true};               // the cancel button
    FileDialog SaveDialog1;                       // where to export
    FileDialog OpenDialog1;                       // what to import

    // Sets the check box from the system; done at creation and before every opening.
    void ReadStartWithWindows();
    void BitBtn1Click();  // OK
    void Button1Click();  // Export
    void Button2Click();  // Import
};

}  // namespace keyvane
