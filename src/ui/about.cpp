/*
 * Wires the About dialog: its label shows the maker's host name, and each button, like that label,
 * opens its web link through the shell.
 */
#include "ui/about.h"

#include "ui/links.h"

namespace keyvane {

TFAbout::TFAbout(Context& ctx) : ModalForm(ctx, "About"), Label2(links::kMakerHost) {}

void TFAbout::Button1Click() { ctx_.svc.shell.Open(links::kDonate, "", sw::Show); }
void TFAbout::Button2Click() { ctx_.svc.shell.Open(links::kForum, "", sw::Show); }
void TFAbout::Button3Click() { ctx_.svc.shell.Open(links::kHome, "", sw::Show); }
void TFAbout::Label2Click() { ctx_.svc.shell.Open(links::kMaker, "", sw::Show); }

}  // namespace keyvane
