#include "ui/list_version.h"

#include <functional>
#include <string_view>

namespace keyvane {

ListVersion ListVersion::Of(const std::string& bytes) {
    return {true, bytes.size(), std::hash<std::string_view>{}(bytes)};
}

ListRead ReadListFile(FileOps& files, const std::string& path) {
    ListRead read;
    read.result = files.ReadAll(path, read.bytes);
    if (read.result.ok) read.version = ListVersion::Of(read.bytes);
    return read;
}

FileResult PrefetchedFile::ReadAll(const std::string& path, std::string& bytes) {
    if (path != path_) return files_.ReadAll(path, bytes);
    bytes = std::move(read_.bytes);  // the loader frees its copy as soon as it has decoded it
    return read_.result;
}

}  // namespace keyvane
