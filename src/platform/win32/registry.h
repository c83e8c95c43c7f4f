#pragma once

#include "platform/services.h"
#include "platform/win32/handles.h"

namespace keyvane {

// The Run key of the current user: a value there starts the program at logon.
class Win32Autostart : public Autostart {
public:
    bool Open() override;
    bool ValueExists(const std::string& name) override;
    bool WriteRunEntry(const std::string& name, const std::string& exePath) override;
    void DeleteValue(const std::string& name) override;
    void Close() override;

private:
    win::ScopedKey key_;
};

}  // namespace keyvane
