#include "ui/about.h"

#include "ui/links.h"

namespace keyvane {

namespace {
constexpr int kSwShow = 5;
}

TFAbout::TFAbout(Context& ctx) : ModalForm(ctx, "About"), Label2(links::kMakerHost) {}

void TFAbout::Button1Click() { ctx_.svc.shell.Open(links::kDonate, "", kSwShow); }
void TFAbout::Button2Click() { ctx_.svc.shell.Open(links::kForum, "", kSwShow); }
void TFAbout::Button3Click() { ctx_.svc.shell.Open(links::kHome, "", kSwShow); }
void TFAbout::Label2Click() { ctx_.svc.shell.Open(links::kMaker, "", kSwShow); }

}  // namespace keyvane
