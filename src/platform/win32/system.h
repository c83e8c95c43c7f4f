#pragma once

#include "platform/services.h"

namespace keyvane {

// The process and the system as start-up sees them on Windows.
class Win32System : public System {
public:
    Lock AcquireInstanceLock(std::string& failure) override;
    bool CanAccessFolder(const std::string& folder) override;
    std::string ExePath() override;
    // The list always lives beside keyvane.exe; the installer puts it in a folder of the user's.
    std::string ListFolder() override { return {}; }
    std::vector<std::string> Args() override;
    char PathSeparator() override { return '\\'; }
    [[noreturn]] void Exit(int code) override;
};

}  // namespace keyvane
