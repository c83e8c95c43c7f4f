// The shell's open action and the pause around it on Windows.
#pragma once

#include <string>

#include "platform/services.h"

namespace keyvane {

class Win32Pauser : public Pauser {
public:
    void Sleep(int ms) override;
};

class Win32Shell : public Shell {
public:
    void Open(const std::string& file, const std::string& params, int showCmd) override;
};

}  // namespace keyvane
