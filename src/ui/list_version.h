// Which version of the list file the table holds, so that a change made by another program
// is noticed before it is written over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/services.h"

namespace keyvane {

// A version of the list file: its size and a digest of its bytes. Kept instead of the bytes,
// which can be large; a collision of both within one run is not a practical concern.
struct ListVersion {
    bool known = false;  // false: no file was read or written yet
    std::size_t size = 0;
    std::uint64_t digest = 0;
    static ListVersion Of(const std::string& bytes);
    bool operator==(const ListVersion&) const = default;
};

// The list file read once: what a load gets is exactly the version described.
struct ListRead {
    FileResult result;
    std::string bytes;
    ListVersion version;
};

ListRead ReadListFile(FileOps& files, const std::string& path);

// Serves bytes already read to the list loader in place of a second read, and everything
// else from the real file operations.
class PrefetchedFile : public FileOps {
public:
    PrefetchedFile(FileOps& files, std::string path, ListRead& read)
        : files_(files), path_(std::move(path)), read_(read) {}
    bool FileExists(const std::string& path) override { return files_.FileExists(path); }
    FileResult ReadAll(const std::string& path, std::string& bytes) override;
    FileResult CreateTemp(const std::string& target, std::unique_ptr<TempFile>& file) override {
        return files_.CreateTemp(target, file);
    }
    bool BeingWritten(const std::string& path) override { return files_.BeingWritten(path); }

private:
    FileOps& files_;
    std::string path_;
    ListRead& read_;
};

}  // namespace keyvane
