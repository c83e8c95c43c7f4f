// The keyboard, the pause, the shell's open action and its file icons on Windows.
#pragma once

#include "platform/services.h"

namespace keyvane {

class Win32Keyboard : public KeyboardState {
public:
    bool IsDown(int vk) override;
};

class Win32Pauser : public Pauser {
public:
    void Sleep(int ms) override;
};

class Win32Shell : public Shell {
public:
    void Open(const std::string& file, const std::string& params, int showCmd) override;
};

// Icon handles are HICONs that the caller owns.
class Win32IconSource : public IconSource {
public:
    IconHandle Fetch(const std::string& file) override;
    void Release(IconHandle icon) override;
};

}  // namespace keyvane
