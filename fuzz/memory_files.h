// File operations on an in-memory folder, for fuzzing the list codec without a disk.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/services.h"

namespace keyvane::fuzz {

class MemoryFiles : public FileOps {
public:
    std::map<std::string, std::string> files;
    bool FileExists(const std::string& path) override { return files.count(path) != 0; }
    FileResult ReadAll(const std::string& path, std::string& bytes) override {
        const auto it = files.find(path);
        if (it == files.end()) return FileResult::Fail("No such file.");
        bytes = it->second;
        return FileResult::Ok();
    }
    FileResult CreateTemp(const std::string& target, std::unique_ptr<TempFile>& file) override {
        file = std::make_unique<MemoryTempFile>(files, target);
        return FileResult::Ok();
    }

private:
    // Its bytes reach the folder only on commit, so a dropped one leaves nothing.
    class MemoryTempFile : public TempFile {
    public:
        MemoryTempFile(std::map<std::string, std::string>& files, std::string target)
            : files_(files), target_(std::move(target)) {}
        FileResult Write(const std::string& bytes) override {
            bytes_ += bytes;
            return FileResult::Ok();
        }
        FileResult Flush() override { return FileResult::Ok(); }
        FileResult Close() override { return FileResult::Ok(); }
        FileResult Commit() override {
            files_[target_] = std::move(bytes_);
            return FileResult::Ok();
        }

    private:
        std::map<std::string, std::string>& files_;
        std::string target_, bytes_;
    };
};

}  // namespace keyvane::fuzz
