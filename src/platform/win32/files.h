#pragma once

#include "platform/services.h"

namespace keyvane {

// Win32 file operations. A save writes a temporary file beside the list, flushes it, and
// moves it over the list in one step.
class Win32FileOps : public FileOps {
public:
    bool FileExists(const std::string& path) override;
    FileResult ReadAll(const std::string& path, std::string& bytes) override;
    FileResult CreateTemp(const std::string& target, std::unique_ptr<TempFile>& file) override;
    // Tells by opening the file for reading without letting others write: the system refuses
    // that while anyone holds it open for writing.
    bool BeingWritten(const std::string& path) override;
};

}  // namespace keyvane
