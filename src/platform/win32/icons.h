// The shell's file icons on Windows.
#pragma once

#include <string>
#include <unordered_map>

#include "platform/services.h"

namespace keyvane {

// A handle is the icon's place in the shell's system image lists, plus one. Those lists keep
// each icon once for the process, at the sizes of every DPI, so a row holds no icon of its
// own: 10,000 rows would otherwise want 10,000 icon handles, the default quota of a process.
// There is nothing to release.
class Win32IconSource : public IconSource {
public:
    IconHandle Fetch(const std::string& file) override;
    void Release(IconHandle) override {}
    static int SystemIndex(IconHandle icon) { return static_cast<int>(icon) - 1; }

private:
    // The icon of each file name the shell was asked about. The shell keeps a file's icon for
    // the process too; a name asked again (one program in many rows) costs only the check
    // that the file is still there.
    std::unordered_map<std::string, IconHandle> known_;
};

}  // namespace keyvane
