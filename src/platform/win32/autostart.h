#pragma once

#include "platform/services.h"

namespace keyvane {

// The Run key of the current user: a value there starts the program at logon.
class Win32Autostart : public Autostart {
public:
    // Creates the key when it is missing.
    std::unique_ptr<AutostartKey> Open() override;
};

}  // namespace keyvane
