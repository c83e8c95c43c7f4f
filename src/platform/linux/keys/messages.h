// What the user is told of the keys' source: the output's lines, the tray icon's tooltip line
// and the boxes, worded once for every desktop that binds shortcuts.
#pragma once

#include <string>
#include <vector>

#include "platform/linux/keys/desktop_bindings.h"

namespace keyvane {

// The combinations as the list shows them, with their rows and, where `why` knows it, why
// they were not bound: "Shift-Ctrl-K (Probe, Twin; GNOME uses it)".
std::string Named(const std::vector<Combination>& combinations, const std::map<std::string, std::string>& why = {});
// What was asked for and not granted.
std::vector<Combination> NotGranted(const BindReport& report);

// "2 of 3 shortcut(s) bound by the desktop portal", for the output.
std::string BoundLine(const BindReport& report, const std::string& source);
// "Wayland mode: 2 of 3 shortcuts bound by the desktop", for the tooltip.
std::string BoundNote(const BindReport& report);
// The box that names what the desktop did not bind, and what the user can do.
std::string FewerBoundText(const BindReport& report, const std::string& advice);
// The box of a request that the desktop did not carry out.
std::string FailureText(const std::string& source, const BindFailure& failure);

}  // namespace keyvane
