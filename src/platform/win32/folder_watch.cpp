/*
 * Watches one folder for changes and posts a message to a window when one happens. Start opens a
 * change notification and a manual-reset stop event, then runs Run on its own thread, which waits
 * on both. The posted_ flag lets a burst of changes post only once until Received or Stop clears
 * it. Stop signals the event, waits for the thread to end, then frees every handle.
 */
#include "platform/win32/folder_watch.h"

#include "platform/win32/wide.h"

namespace keyvane::win {

bool FolderWatch::Start(const std::string& folder, HWND window, UINT message) {
    // Stopping first ends any earlier watch's thread before the handles it waits on are replaced.
    Stop();
    window_ = window;
    message_ = message;
    // Names cover a list renamed into place, created or removed; size and write time cover
    // one written in place.
    change_.Reset(FindFirstChangeNotificationW(
        Widen(folder).c_str(), FALSE,
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE));
    if (change_.Get() == INVALID_HANDLE_VALUE) {
        change_.Reset();
        return false;
    }
    stop_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (stop_.Get() != nullptr) thread_.Reset(CreateThread(nullptr, 0, &FolderWatch::Run, this, 0, nullptr));
    if (thread_.Get() == nullptr) {
        stop_.Reset();
        change_.Reset();
        return false;
    }
    return true;
}

void FolderWatch::Stop() {
    if (thread_.Get() != nullptr) {
        SetEvent(stop_.Get());
        WaitForSingleObject(thread_.Get(), INFINITE);
    }
    thread_.Reset();
    stop_.Reset();
    change_.Reset();
    // Cleared so that after a restart the first change posts again.
    posted_.store(false);
}

DWORD WINAPI FolderWatch::Run(void* param) {
    auto* self = static_cast<FolderWatch*>(param);
    const HANDLE waits[] = {self->stop_.Get(), self->change_.Get()};
    for (;;) {
        // The stop event, a failed wait or anything but the change handle ends the thread.
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return 0;
        // exchange returns the old flag, so only the first change since the last clear posts; a
        // failed post clears it again so the next change can retry.
        if (!self->posted_.exchange(true) && !PostMessageW(self->window_, self->message_, 0, 0)) {
            self->posted_.store(false);
        }
        if (!FindNextChangeNotification(self->change_.Get())) return 0;
    }
}

}  // namespace keyvane::win
