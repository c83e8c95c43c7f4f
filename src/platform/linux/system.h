#pragma once

#include <string>
#include <vector>

#include "platform/linux/unique_fd.h"
#include "platform/services.h"

namespace keyvane {

// Where the single-instance lock lives: $XDG_RUNTIME_DIR (private to the user by the base
// directory rules), else a per-user file under /tmp.
std::string InstanceLockPath(const char* runtimeDir, unsigned uid);

// The user's configuration folder: $XDG_CONFIG_HOME, or ~/.config when it is unset or not
// absolute.
std::string ConfigFolder(const char* configHome, const char* home);

// Where an installed program keeps the user's list: a folder of its own in ConfigFolder.
std::string UserListFolder(const char* configHome, const char* home);

// Makes `path` and its missing parents, private to the user; true when it is a folder.
bool MakeFolders(const std::string& path);

// Takes an exclusive flock on `path`; on success `held` owns the descriptor, and the lock
// lasts as long as it does. A file owned by someone else is refused (EACCES): another user
// must not be able to stop this user's instance from starting, nor hand it a file of theirs.
System::Lock LockFile(const std::string& path, unsigned long& error, UniqueFd& held);

class PosixSystem : public System {
public:
    // An empty `listFolder` keeps the list beside the program.
    PosixSystem(int argc, char** argv, std::string listFolder = {});
    Lock AcquireInstanceLock(unsigned long& error) override;
    bool CanAccessFolder(const std::string& folder) override;
    std::string ExePath() override;
    std::string ListFolder() override;
    std::vector<std::string> Args() override { return args_; }
    char PathSeparator() override { return '/'; }
    [[noreturn]] void Exit(int code) override;

private:
    std::vector<std::string> args_;
    std::string listFolder_;
    // The instance lock. This object lives as long as main, so the lock is held until the
    // process ends; std::exit does not destroy it either.
    UniqueFd lock_;
};

}  // namespace keyvane
