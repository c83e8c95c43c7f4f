#include "platform/win32/icons.h"

#include "platform/win32/win.h"
#include <shellapi.h>

#include "platform/win32/wide.h"

namespace keyvane {

IconHandle Win32IconSource::Fetch(const std::string& file) {
    // A name that is not in the file system has no icon: no need to ask the shell, which
    // takes long to say so (milliseconds a name under Wine).
    const std::wstring name = Widen(file);
    if (name.empty() || GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
    const auto known = known_.find(file);
    if (known != known_.end()) return known->second;
    SHFILEINFOW info{};
    constexpr UINT kFlags = SHGFI_SYSICONINDEX | SHGFI_SMALLICON;
    const bool found = SHGetFileInfoW(name.c_str(), 0, &info, sizeof info, kFlags) != 0 && info.iIcon >= 0;
    const IconHandle icon = found ? static_cast<IconHandle>(info.iIcon) + 1 : 0;
    if (found) known_.emplace(file, icon);
    return icon;
}

}  // namespace keyvane
