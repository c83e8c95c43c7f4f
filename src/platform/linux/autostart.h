#pragma once

#include <string>

#include "platform/services.h"

namespace keyvane {

// The folder of per-user autostart entries: $XDG_CONFIG_HOME/autostart, or
// ~/.config/autostart when it is unset or not absolute.
std::string AutostartFolder(const char* configHome, const char* home);

// One argument of an Exec key, as the Desktop Entry rules want it: in double quotes with
// ", `, $ and \ escaped by a backslash, % doubled, and then the escapes of every string
// value applied (a backslash doubled again; line breaks and tabs as \n, \t, \r).
std::string QuoteExecArgument(const std::string& arg);

// The whole .desktop file that starts `exePath` with /auto.
std::string AutostartEntry(const std::string& name, const std::string& exePath);

// Start at login on desktops that follow the XDG autostart rules: an entry in the autostart
// folder; present means on. The entry starts `program`, the installed build's command, when
// one is given, whatever file this process runs from; else the program file it is told, which
// must be there: one moved or removed since the start is not written into the entry.
class DesktopAutostart : public Autostart {
public:
    explicit DesktopAutostart(std::string folder, std::string program = {})
        : folder_(std::move(folder)), program_(std::move(program)) {}
    Trigger StartsAt() const override { return Trigger::DesktopLogin; }
    // Creates the folder when it is missing.
    std::unique_ptr<AutostartKey> Open() override;

private:
    std::string folder_;
    std::string program_;
};

}  // namespace keyvane
