#pragma once

#include <string>

#include "keyvane_version.h"
#include "ui/context.h"
#include "ui/controls.h"

namespace keyvane {

// The About dialog: name, version and four web links. Changes nothing.
class TFAbout : public ModalForm {
public:
    explicit TFAbout(Context& ctx);
    void Accept(ModalFormVisitor& visitor) override { visitor.Visit(*this); }

    std::string Label10 = "Keyvane " KEYVANE_VERSION;  // the title: name and version
    std::string Label1 = "- Freeware -";               // the line under the icon
    std::string Label2;                                // the maker's host name, a link to the maker's site
    Button Button1{"Donate", true};                    // opens the donation page
    Button Button2{"Forum", true};                     // opens the support forum
    Button Button3{"Web page", true};                  // opens the product's home page

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Label2Click();
};

}  // namespace keyvane
