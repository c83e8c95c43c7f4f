#pragma once

#include "platform/services.h"

namespace keyvane {

// POSIX file operations. A save writes a temporary file beside the list, syncs it, and
// renames it over the list; a list that is a symbolic link is replaced at its target.
class PosixFileOps : public FileOps {
public:
    bool FileExists(const std::string& path) override;
    FileResult ReadAll(const std::string& path, std::string& bytes) override;
    FileResult CreateTemp(const std::string& target, std::unique_ptr<TempFile>& file) override;
};

}  // namespace keyvane
