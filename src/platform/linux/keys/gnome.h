// Global shortcuts through GNOME's custom shortcuts, for GNOME before 48, which has no
// GlobalShortcuts portal: each combination of the list is an entry of Keyvane's own in GNOME's
// settings (GSettings), whose command, `keyvane-activate --activate <id>` (or the program's
// own `--activate` where that helper is missing), hands the press to this instance through
// the activation channel. The entries are written at the first Bind and after every change
// (only what changed), and taken away when this source goes: at every clean exit, SIGTERM
// included. gnome-settings-daemon runs the command on every press and
// again at the key repeat rate while the keys stay down, and never says when they go up: the
// keys' hold rule lets the combination go 0.5 s after its last activation.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/keys/desktop_bindings.h"
#include "platform/linux/keys/gnome_entries.h"

class QObject;
struct _GSettings;

namespace keyvane {

class ActivationListener;

class GnomeBindings : public DesktopBindings {
public:
    // `program`: the absolute path the entries run. `channelFolder`, asked at the first Bind:
    // the folder of the single-instance lock that this instance holds, "" when it holds none.
    GnomeBindings(std::string program, std::function<std::string()> channelFolder, Events events);
    // Takes Keyvane's entries out of GNOME's settings and waits until they are written.
    ~GnomeBindings() override;

    std::string Name() const override { return "GNOME's custom shortcuts"; }
    std::string Advice() const override {
        return "These do nothing until their keys are free: change the shortcut that holds them in GNOME's "
               "Settings (Keyboard, View and Customize Shortcuts) or give the rows other keys, or start Keyvane with "
               "KEYVANE_KEYS=x11 to read the keys from X11 (XWayland) instead.";
    }
    void Bind(const std::vector<Combination>& wanted) override;

private:
    // Why GNOME's custom shortcuts cannot serve, "" when they can; `failed`: worth a box.
    std::string Start(bool& failed);
    gnome::Current Read(const std::vector<Combination>& wanted);
    void Apply(const gnome::Plan& plan);
    // The settings of one entry, kept for the run.
    _GSettings* EntrySettings(const std::string& path);

    std::string program_;
    std::function<std::string()> channelFolder_;
    Events events_;
    bool started_ = false;
    bool usable_ = false;
    _GSettings* mediaKeys_ = nullptr;             // owned: where the list of entries is
    std::map<std::string, _GSettings*> entries_;  // owned, by path
    std::unique_ptr<ActivationListener> channel_;
    // Lives on the GUI thread: what the channel's thread accepts reaches the keys through its
    // event queue.
    std::unique_ptr<QObject> gui_;
};

}  // namespace keyvane
