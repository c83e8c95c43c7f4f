// File operations on an in-memory folder, for fuzzing the list codec without a disk.
#pragma once

#include <map>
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
    FileResult CreateTemp(const std::string& target, std::string& temp) override {
        temp = target + ".tmp";
        files[temp].clear();
        open_ = temp;
        return FileResult::Ok();
    }
    FileResult Write(const std::string& bytes) override {
        files[open_] += bytes;
        return FileResult::Ok();
    }
    FileResult Flush() override { return FileResult::Ok(); }
    FileResult CloseTemp() override { return FileResult::Ok(); }
    FileResult Replace(const std::string& temp, const std::string& target) override {
        files[target] = std::move(files[temp]);
        files.erase(temp);
        return FileResult::Ok();
    }
    void Remove(const std::string& path) override { files.erase(path); }

private:
    std::string open_;
};

}  // namespace keyvane::fuzz
