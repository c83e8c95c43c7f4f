#pragma once

#include <string>
#include <vector>

#include "platform/services.h"

namespace keyvane {

// What the process knows about itself, worked out once at start-up.
struct AppInfo {
    std::string ExePath;
    // The folder of the list, which start-up checks for access: the executable's folder, or
    // the one the system names for an installed build. No trailing separator.
    std::string Folder;
    std::string Title;  // the program's title: caption of plain messages and error boxes
    std::vector<std::string> Args;
    char Sep = '\\';
    // The list is shared on purpose (KEYVANE_SHARED_LIST): no warning about who may change it.
    bool SharedList = false;
};

struct Context {
    Services& svc;
    AppInfo app;
};

// The error box text: a full stop is added unless the message is empty or ends in a
// character whose code is not above that of ".".
std::string ErrorBoxText(const std::string& message);

// The default error box for an error that escapes a handler.
void ShowErrorBox(Context& ctx, const std::string& message);

// Runs a handler as the framework would: an error that escapes it goes to the default error
// box and the program goes on.
template <class F>
void Guarded(Context& ctx, F&& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        ShowErrorBox(ctx, e.what());
    }
}

}  // namespace keyvane
