#pragma once

#include "platform/services.h"

namespace keyvane {

// POSIX file operations. A save writes a temporary file beside the list, syncs it, and
// renames it over the list; a list that is a symbolic link is replaced at its target.
class PosixFileOps : public FileOps {
public:
    ~PosixFileOps() override;
    bool FileExists(const std::string& path) override;
    FileResult ReadAll(const std::string& path, std::string& bytes) override;
    FileResult CreateTemp(const std::string& target, std::string& temp) override;
    FileResult Write(const std::string& bytes) override;
    FileResult Flush() override;
    FileResult CloseTemp() override;
    FileResult Replace(const std::string& temp, const std::string& target) override;
    void Remove(const std::string& path) override;

private:
    int fd_ = -1;  // the open temporary file, owned
};

}  // namespace keyvane
