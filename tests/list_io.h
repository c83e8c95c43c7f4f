// A list file loaded into a table, and bytes saved as a list file, each in one call, through
// the steps that the program takes one by one (ShortcutList keeps what each step learns).
#pragma once

#include <string>

#include "platform/services.h"
#include "store/listfile.h"
#include "store/table.h"

namespace keyvane::test {

// Raises as ReadListBytes and ListRows do; a 0-byte file, or a failure, leaves the table as
// it was.
inline void LoadList(ShortcutTable& table, const std::string& path, FileOps& files, Locale& locale) {
    FileFacts facts;
    LoadListBytes(table, ReadListBytes(path, files, facts), locale);
}

// Replaces the list at `path` by `bytes` in one step, as a save does.
inline void SaveListBytes(const std::string& bytes, const std::string& path, FileOps& files) {
    CommitListTemp(*WriteListTemp(bytes, path, files), path);
}

}  // namespace keyvane::test
