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
    // Tells by a read lease, which the system grants only while nobody has the file open for
    // writing; false where leases are not to be had (another owner, some file systems).
    bool BeingWritten(const std::string& path) override;
};

}  // namespace keyvane
