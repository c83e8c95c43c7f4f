// Window modes of started programs on X11.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/shell.h"
#include "platform/linux/x11_owners.h"

class QSocketNotifier;
class QTimer;

namespace keyvane {

// For a few seconds after a start in a mode, a connection of our own watches the window
// manager's list of clients (_NET_CLIENT_LIST) for the started program's first top-level
// window, known by its _NET_WM_PID, by the process that the X server knows its client by
// (X-Resource), or by the startup id that the program was given (_NET_STARTUP_ID), and asks the window manager for the
// mode as EWMH says: a _NET_WM_STATE request for both maximised states, or WM_CHANGE_STATE to iconic. Between such
// starts the connection is closed, and nothing wakes the program.
class X11WindowModes : public WindowModes {
public:
    // The X display of the programs that are started (null: $DISPLAY).
    explicit X11WindowModes(const char* displayName);
    ~X11WindowModes() override;
    X11WindowModes(const X11WindowModes&) = delete;
    X11WindowModes& operator=(const X11WindowModes&) = delete;

    std::string Prepare() override;
    void Follow(pid_t pid, const std::string& startupId, Mode mode) override;

    // How long after its start a program's first window is looked for.
    static constexpr std::chrono::seconds kFollowFor{10};

private:
    struct Launch {
        pid_t pid;
        std::string startupId;
        Mode mode;
        std::chrono::steady_clock::time_point until;
    };
    bool Open();
    void Close();
    void ReadEvents();
    void LookForWindows();
    void Apply(unsigned long window, Mode mode);
    void Expire();
    std::vector<unsigned long> ClientList();

    std::string displayName_;
    UniqueDisplay display_;
    QSocketNotifier* events_ = nullptr;  // owned; deleted later, as it may be what is calling
    std::unique_ptr<QTimer> deadline_;   // stopped while no start is followed
    std::vector<unsigned long> known_;   // clients that are not, or no longer, new windows
    std::vector<Launch> launches_;
    unsigned long atoms_[7] = {};
    bool clientIds_ = false;  // the server tells a client's process (X-Resource 1.2)
    unsigned counter_ = 0;
};

}  // namespace keyvane
