#pragma once

#include <string>
#include <vector>

#include "platform/linux/unique_fd.h"
#include "platform/services.h"

namespace keyvane {

// The folder of the single-instance lock: $XDG_RUNTIME_DIR when it is an absolute path to a
// folder of the user's own that no one else may write, as the base directory rules make it;
// else a folder of Keyvane's in the user's state folder ($XDG_STATE_HOME, or ~/.local/state).
// Empty when neither names a folder (no absolute $XDG_STATE_HOME or $HOME).
std::string InstanceLockFolder(const char* runtimeDir, const char* stateHome, const char* home);

// The user's configuration folder: $XDG_CONFIG_HOME, or ~/.config when it is unset or not
// absolute.
std::string ConfigFolder(const char* configHome, const char* home);

// Where an installed program keeps the user's list: a folder of its own in ConfigFolder.
std::string UserListFolder(const char* configHome, const char* home);

// Makes `path` and its missing parents, private to the user; true when it is a folder.
bool MakeFolders(const std::string& path);

// Takes an exclusive flock on Keyvane.lock in `folder`, made private to the user when it is
// missing; on success `held` owns the descriptor, and the lock lasts as long as it does. A
// folder or file of another user, or a folder that others may write, is refused: another user
// must not be able to stop this user's instance from starting, nor hand it a file of theirs.
// On failure `failure` tells the user, in words, where and why.
System::Lock TakeInstanceLock(const std::string& folder, std::string& failure, UniqueFd& held);

// The program's file from what /proc/self/exe reads. A file replaced or removed since the
// start reads "<path> (deleted)": unless a file has that very name, the program's path is
// <path>, where a new version may stand now (an upgrade), or nothing.
std::string ProgramPath(const std::string& link);

class PosixSystem : public System {
public:
    // An empty `listFolder` keeps the list beside the program. The program's path is read
    // here, at the start, before an upgrade can replace the file.
    PosixSystem(int argc, char** argv, std::string listFolder = {});
    Lock AcquireInstanceLock(std::string& failure) override;
    // The folder of the lock this process holds, where its activation channel goes; empty
    // while it holds none.
    std::string LockFolder() const { return lock_ ? lockFolder_ : std::string(); }
    bool CanAccessFolder(const std::string& folder) override;
    std::string ExePath() override { return exePath_; }
    std::string ListFolder() override;
    std::vector<std::string> Args() override { return args_; }
    char PathSeparator() override { return '/'; }
    [[noreturn]] void Exit(int code) override;

private:
    std::vector<std::string> args_;
    std::string listFolder_;
    std::string exePath_;
    // The instance lock. This object lives as long as main, so the lock is held until the
    // process ends; std::exit does not destroy it either.
    UniqueFd lock_;
    std::string lockFolder_;
};

}  // namespace keyvane
