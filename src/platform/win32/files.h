#pragma once

#include "platform/services.h"

namespace keyvane {

// Win32 file operations. A save writes a temporary file beside the list, with the old file's
// DACL, flushes it, and moves it over the list in one step; a list that is a
// symbolic link is written at its target, and a link whose target is missing is refused.
class Win32FileOps : public FileOps {
public:
    bool FileExists(const std::string& path) override;
    FileResult ReadAll(const std::string& path, std::string& bytes, FileFacts& facts) override;
    FileResult CreateTemp(const std::string& target, std::unique_ptr<TempFile>& file) override;
    FileResult MoveAside(const std::string& path, const std::string& suffix, std::string& movedTo) override;
    // Tells by opening the file for reading without letting others write: the system refuses
    // that while anyone holds it open for writing.
    bool BeingWritten(const std::string& path) override;
    std::vector<RightsFinding> OthersWhoMayChange(const std::string& path, const FileFacts& facts) override;
};

// Where a save through `path` writes: the file a symbolic link leads to, or `path` itself.
// `dangling`: `path` is a link and its file is missing.
std::string LinkTarget(const std::string& path, bool& dangling);

}  // namespace keyvane
