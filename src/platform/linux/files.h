#pragma once

#include "platform/services.h"

namespace keyvane {

// POSIX file operations. A save writes a temporary file beside the list, with the old file's
// owner, group, mode and access list, syncs it, and renames it over the list; a list that is
// a symbolic link is written at its target, and a link that leads to no file is refused.
class PosixFileOps : public FileOps {
public:
    bool FileExists(const std::string& path) override;
    FileResult ReadAll(const std::string& path, std::string& bytes, FileFacts& facts) override;
    FileResult CreateTemp(const std::string& target, std::unique_ptr<TempFile>& file) override;
    FileResult MoveAside(const std::string& path, const std::string& suffix, std::string& movedTo) override;
    // Tells by a read lease, which the system grants only while nobody has the file open for
    // writing; false where leases are not to be had (another owner, some file systems).
    bool BeingWritten(const std::string& path) override;
    std::vector<RightsFinding> OthersWhoMayChange(const std::string& path, const FileFacts& facts) override;
};

// Why a symbolic link leads to no file.
enum class LinkEnd {
    File,     // a file, or nothing where `path` is no link
    Missing,  // the file at the end of the chain is missing
    Loop,     // the chain leads round in a loop
};
// Where a save through `path` writes: the file at the end of its chain of symbolic links (a
// relative link read from its own folder), or `path` itself; `end` tells whether a link leads
// to no file.
std::string LinkTarget(const std::string& path, LinkEnd& end);

}  // namespace keyvane
