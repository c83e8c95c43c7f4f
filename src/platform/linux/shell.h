#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/services.h"

namespace keyvane {

// The argv of a launch: a program gets itself and its parameters split as Windows programs
// split them; anything else goes to xdg-open whole.
std::vector<std::string> LaunchArgv(const std::string& file, const std::string& params, bool executable);

// True for a program: a regular file that this user may execute and that the system can
// run, an ELF binary or a script that starts with "#!". A document whose execute bit is set
// (as every file on an NTFS or exFAT mount) is not one.
bool IsExecutableFile(const std::string& file);

// Starts argv[0] (looked up in PATH when `searchPath`) in a session of its own, with this
// process's current directory and environment, never through a shell; returns its pid or
// -1. The child is reaped by the handler that InstallChildReaper() sets up.
pid_t SpawnDetached(const std::vector<std::string>& argv, bool searchPath);

// Reaps every child as it ends, so that no launched program is left a zombie.
void InstallChildReaper();

class PosixShell : public Shell {
public:
    PosixShell();
    // X11 has no initial window state that every program honours: showCmd is not passed on.
    void Open(const std::string& file, const std::string& params, int showCmd) override;
};

}  // namespace keyvane
