#pragma once

#include "platform/services.h"

namespace keyvane {

// Win32 file operations. A save writes a temporary file beside the list, flushes it, and
// moves it over the list in one step.
class Win32FileOps : public FileOps {
public:
    ~Win32FileOps() override;
    bool FileExists(const std::string& path) override;
    FileResult ReadAll(const std::string& path, std::string& bytes) override;
    FileResult CreateTemp(const std::string& target, std::string& temp) override;
    FileResult Write(const std::string& bytes) override;
    FileResult Flush() override;
    FileResult CloseTemp() override;
    FileResult Replace(const std::string& temp, const std::string& target) override;
    void Remove(const std::string& path) override;

private:
    void* handle_ = nullptr;  // HANDLE of the open temporary file, owned
};

}  // namespace keyvane
