// Whether GNOME Shell runs the session, and which version. GNOME binds global shortcuts for the
// portal from 48 on; before, a portal may still answer for another desktop's backend (KDE's,
// when installed) and bind nothing, so there the keys go through GNOME's custom shortcuts.
#pragma once

#include <functional>
#include <string>

namespace keyvane {

struct GnomeShell {
    bool running = false;  // it owns org.gnome.Shell on the session bus
    std::string version;   // "43.9"; empty when it did not say
};

// Asks the session bus without waiting; `answer` comes from the event loop, within
// `timeoutMs`.
void AskGnomeShell(int timeoutMs, std::function<void(const GnomeShell&)> answer);

// Why the portal's global shortcuts cannot be trusted under this shell, or "" when they can.
std::string PortalWhyNot(const GnomeShell& shell);
// Why GNOME's custom shortcuts cannot serve here, or "" when they can.
std::string GnomeWhyNot(const GnomeShell& shell);

}  // namespace keyvane
