#pragma once

#include "ui/context.h"
#include "ui/controls.h"

namespace keyvane {

inline constexpr const char* kRunValueName = "Keyvane";

// Options: start with logon, export and import.
class TFOptions : public Form {
public:
    explicit TFOptions(Context& ctx);

    CheckBox CStartWithWin{"Start with Windows (minimized in tray)", false};
    Button Button1{"Export shortcuts...", true};
    Button Button2{"Import shortcuts...", true};
    Button BitBtn1{"OK", true};
    Button BitBtn2{"Cancel", true};
    FileDialog SaveDialog1;
    FileDialog OpenDialog1;

    // Sets the check box from the system; done at creation and before every opening.
    void ReadStartWithWindows();
    void BitBtn1Click();  // OK
    void Button1Click();  // Export
    void Button2Click();  // Import
};

}  // namespace keyvane
