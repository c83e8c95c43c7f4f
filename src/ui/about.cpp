#include "ui/about.h"

// The addresses are build settings (see CMakeLists.txt).
#ifndef KEYVANE_URL_HOME
#define KEYVANE_URL_HOME "https://keyvane.example.org/"
#endif
#ifndef KEYVANE_URL_FORUM
#define KEYVANE_URL_FORUM "https://forum.example.org/"
#endif
#ifndef KEYVANE_URL_DONATE
#define KEYVANE_URL_DONATE "https://donate.example.org/keyvane"
#endif
#ifndef KEYVANE_URL_MAKER
#define KEYVANE_URL_MAKER "https://www.example.org/"
#endif
#ifndef KEYVANE_MAKER_HOST
#define KEYVANE_MAKER_HOST "www.example.org"
#endif

namespace keyvane {

namespace {
constexpr int kSwShow = 5;
}

TFAbout::TFAbout(Context& ctx) : Form(ctx, "About"), Label2(KEYVANE_MAKER_HOST) {}

void TFAbout::Button1Click() { ctx_.svc.shell.Open(KEYVANE_URL_DONATE, "", kSwShow); }
void TFAbout::Button2Click() { ctx_.svc.shell.Open(KEYVANE_URL_FORUM, "", kSwShow); }
void TFAbout::Button3Click() { ctx_.svc.shell.Open(KEYVANE_URL_HOME, "", kSwShow); }
void TFAbout::Label2Click() { ctx_.svc.shell.Open(KEYVANE_URL_MAKER, "", kSwShow); }

}  // namespace keyvane
