// Where the keys come from in this session: the desktop portal's global shortcuts (Wayland
// mode) or the X display (X11 mode). The choice is made at start, before Qt picks the
// platform it draws on, since it decides that platform.
#pragma once

#include <memory>
#include <string>

#include "platform/linux/keys/portal.h"
#include "platform/services.h"

namespace keyvane {

class X11KeyboardState;
class ActivationTokens;

struct KeysChoice {
    bool portal = false;
    PortalStart start;
    std::string failure;  // the portal was wanted and failed: said in the start's box
};

// KEYVANE_KEYS=portal or x11 forces a mode; otherwise a Wayland session whose portal offers
// GlobalShortcuts takes its keys from there, and anything else from X11. Asks the portal on
// the session bus when it may be wanted.
KeysChoice ChooseKeys(int& argc, char** argv);

// Tells Qt where to draw (QT_QPA_PLATFORM) unless the user has; false, said on standard
// error, when there is nowhere to draw.
bool ChooseQtPlatform(const KeysChoice& choice);

// The key source chosen, made once the application object exists.
class KeySource {
public:
    KeySource(const KeysChoice& choice, Locale& locale);
    ~KeySource();
    KeyboardState& Keys();
    ShortcutBinder* Binder();    // the portal, which binds the table's combinations; else null
    ActivationTokens* Tokens();  // the portal, which hands out activation tokens; else null
    // Which mode, for the output and the tray's tooltip.
    const std::string& Mode() const { return mode_; }
    // One box, when shortcuts cannot work as the session would have them.
    void TellProblems() const;

private:
    std::unique_ptr<PortalShortcuts> portal_;
    std::unique_ptr<X11KeyboardState> x11_;
    std::string mode_;
    std::string failure_;
};

}  // namespace keyvane
