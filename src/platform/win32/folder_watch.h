// Change notifications of one folder, delivered to a window as a posted message.
#pragma once

#include "platform/win32/win.h"

#include <atomic>
#include <string>

#include "platform/win32/handles.h"

namespace keyvane::win {

// Waits for FindFirstChangeNotification on a thread of its own, which does nothing but post
// `message` to `window`; the window's thread handles it like any other message, in every
// message loop, modal ones and message boxes included. A burst of changes posts once until
// the window calls Received().
class FolderWatch {
public:
    FolderWatch() = default;
    ~FolderWatch() { Stop(); }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // False when the system cannot watch the folder; the program then runs without it.
    bool Start(const std::string& folder, HWND window, UINT message);
    void Stop();
    // The window has taken the message: the next change posts again.
    void Received() { posted_.store(false); }

private:
    static DWORD WINAPI Run(void* self);

    ScopedChangeNotification change_;
    ScopedHandle stop_;  // an event that ends the thread
    ScopedHandle thread_;
    HWND window_ = nullptr;
    UINT message_ = 0;
    std::atomic<bool> posted_{false};
};

}  // namespace keyvane::win
