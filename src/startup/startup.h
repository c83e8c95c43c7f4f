#pragma once

#include <string>

#include "platform/services.h"

namespace keyvane {

// The access message of a folder that the user may not read and write.
std::string AccessDeniedMessage(const std::string& folder, char sep);

// The whole run: the single-instance lock, the folder check, the four windows, the message
// loop. Returns the process exit code (0, or -1 when another instance runs).
int RunKeyvane(Services& svc);

}  // namespace keyvane
