// Where the keys come from in this session: the desktop portal's global shortcuts (Wayland
// mode) or the X display (X11 mode). A Wayland session asks the portal once the program's
// windows are up, and falls back to X11 mode when it has no global shortcuts to give.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/linux/shell.h"
#include "platform/services.h"

namespace keyvane {

class PortalShortcuts;
class X11KeyboardState;

// Tells Qt where to draw (QT_QPA_PLATFORM) unless the user has: on Wayland in a Wayland
// session, on X otherwise; false, said on standard error, when there is nowhere to draw.
bool ChooseQtPlatform();

class KeySource : public KeyboardState, public ShortcutBinder, public ActivationTokens {
public:
    struct Events {
        std::function<void(const std::string& text)> tell;  // a box that holds nothing up
        std::function<void(const std::string& note)> mode;  // the mode changed: the tooltip's line
    };
    // KEYVANE_KEYS=portal or x11 forces a mode; otherwise a Wayland session asks the portal,
    // and anything else reads X11. `appId` is the name the portal knows the program by.
    KeySource(std::string appId, Locale& locale, Events events);
    ~KeySource() override;

    void WalkStarting() override { Current().WalkStarting(); }
    void Refresh() override { Current().Refresh(); }
    bool IsDown(int vk) override { return Current().IsDown(vk); }
    bool AnyKeyDown() override { return Current().AnyKeyDown(); }
    // The table at start and after every change. The first call is the start of the keys:
    // the portal is asked, or what keeps X11 mode from working is told.
    void Bind(const ShortcutTable& table) override;
    std::string TakeActivationToken() override;

    // Which mode, for the output and the tray's tooltip.
    const std::string& Mode() const { return mode_; }

private:
    KeyboardState& Current();
    // X11 mode from now on; `portalFailure` says why the portal gave nothing ("" for none).
    void UseX11(const std::string& portalFailure, bool tell);
    void SetMode(std::string mode);

    Events events_;
    bool forcedPortal_ = false;
    bool started_ = false;
    std::unique_ptr<PortalShortcuts> portal_;
    std::unique_ptr<X11KeyboardState> x11_;
    std::string mode_;
};

}  // namespace keyvane
