// Where the keys come from in this session, and the choice between the sources: on Wayland a
// desktop that binds the list's combinations (the desktop portal's global shortcuts, GNOME's
// custom shortcuts, sway's bindings), else the X display (X11 mode, the last resort). A desktop
// is asked once the program's windows are up; one that has no shortcuts to give hands over to
// the next.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/keys/desktop_bindings.h"
#include "platform/linux/shell.h"
#include "platform/services.h"

namespace keyvane {

class X11Keyboard;

// KEYVANE_KEYS, read once: the mode it forces, or none.
struct KeysSetting {
    enum class Mode { Session, X11, Portal, Gnome, Sway };
    Mode forced = Mode::Session;
    std::string unknown;  // a value that names no mode (the session decides)
};
KeysSetting ReadKeysSetting(const char* value);

// KEYVANE_PORTAL_TIMEOUT, in seconds: how long each answer of the desktop portal is waited
// for (a desktop may first ask the user), in ms. 120 s when unset; a value that is not a whole
// number of seconds from 1 to 2147483 (the most a timer takes) also gives 120 s and says why
// in `complaint`.
int ReadPortalTimeoutMs(const char* value, std::string& complaint);

// The displays of this session: WAYLAND_DISPLAY set, and DISPLAY ("" when unset).
struct SessionDisplays {
    bool wayland = false;
    std::string x11;
};

// A desktop that may bind the list's combinations, in the order they are tried.
struct DesktopCandidate {
    KeysSetting::Mode mode;
    std::string note;  // the tooltip's line while it is asked: "Wayland mode: shortcuts through ..."
    std::function<std::unique_ptr<DesktopBindings>(DesktopBindings::Events)> make;
    // Where set, asked before `make` unless a mode is forced: calls back with why this desktop
    // cannot serve the session ("" when it may), at once or later from the event loop.
    std::function<void(std::function<void(const std::string& whyNot)>)> check;
};

class KeySource : public ShortcutBinder, public ActivationTokens {
public:
    struct Events {
        std::function<void(const std::string& text)> tell;  // a box that holds nothing up
        std::function<void(const std::string& note)> mode;  // the mode changed: the tooltip's line
    };
    // Chooses the first source into `keyboard`, and later ones as the desktops answer.
    KeySource(const KeysSetting& setting, SessionDisplays displays, Keyboard& keyboard, Locale& locale,
              std::vector<DesktopCandidate> desktops, Events events);
    ~KeySource() override;

    // The table at start and after every change. The first call starts the keys: a desktop is
    // asked, or what keeps X11 mode from working is told.
    void Bind(const ShortcutTable& table) override;
    std::string TakeActivationToken() override;

    // Which mode, for the output and the tray's tooltip.
    const std::string& Mode() const { return mode_; }

private:
    // Asks the next desktop, or falls back to X11 mode when none is left.
    void TryNextDesktop(const std::string& why, bool failed);
    void UseDesktop(DesktopCandidate& next);
    DesktopBindings::Events DesktopEvents();
    void Reported(const BindReport& report);
    // X11 mode from now on; `failure` says why the desktop gave nothing ("" for none).
    void UseX11(const std::string& failure, bool tell);
    // Why the X display cannot give the keys, or empty when it can.
    std::string NoKeyboardReason() const;
    std::string X11Problem(const std::string& failure, const std::string& noKeyboard) const;
    void SetMode(std::string mode);

    KeysSetting::Mode forced_;
    SessionDisplays displays_;
    Keyboard& keyboard_;
    Locale& locale_;
    std::vector<DesktopCandidate> candidates_;  // those not asked yet
    Events events_;
    bool started_ = false;
    std::vector<Combination> wanted_;
    std::unique_ptr<DesktopBindings> desktop_;                    // the desktop asked now, if any
    bool checking_ = false;                                       // a candidate's check has not answered yet
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for answers that come late
    // Desktops that gave nothing: kept, since one answers from inside its own code.
    std::vector<std::unique_ptr<DesktopBindings>> retired_;
    std::unique_ptr<X11Keyboard> x11_;
    std::string mode_;
    std::string toldMissing_;  // the combinations last reported as not bound
    // What the box of the fall-back to X11 mode tells: the desktop that failed, and why.
    struct {
        std::string source, why;
    } failure_;
};

}  // namespace keyvane
