// Warnings about a list that others may change: each told once in a run per path and reason,
// with a line for the tray icon's tooltip once any was told. Keyvane warns and carries on:
// lists on sticks, and folders shared on purpose, keep working.
#pragma once

#include <string>
#include <vector>

#include "platform/services.h"

namespace keyvane {

class RightsWarnings {
public:
    // `windows`: the fixes are told in Windows' terms.
    explicit RightsWarnings(bool windows) : windows_(windows) {}
    // The texts of the findings not told before; from now on they count as told.
    std::vector<std::string> Fresh(const std::vector<RightsFinding>& findings);
    // The tooltip's line once any was told; empty before.
    std::string TrayLine() const;
    // The text of one finding's box: what, what it means, and the fix.
    std::string Text(const RightsFinding& finding) const;

private:
    bool windows_;
    std::vector<RightsFinding> told_;
};

}  // namespace keyvane
