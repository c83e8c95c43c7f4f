#pragma once

#include <string>

#include "keyvane_version.h"
#include "ui/context.h"
#include "ui/controls.h"

namespace keyvane {

// The About dialog: name, version and four web links. Changes nothing.
class TFAbout : public Form {
public:
    explicit TFAbout(Context& ctx);

    std::string Label10 = "Keyvane " KEYVANE_VERSION;
    std::string Label1 = "- Freeware -";
    std::string Label2;  // the maker's host name, a link
    Button Button1{"Donate", true};
    Button Button2{"Forum", true};
    Button Button3{"Web page", true};

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Label2Click();
};

}  // namespace keyvane
