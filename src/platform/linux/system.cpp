#include "platform/linux/system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace keyvane {

std::string InstanceLockPath(const char* runtimeDir, unsigned uid) {
    if (runtimeDir != nullptr && runtimeDir[0] == '/') {
        struct stat st {};
        if (stat(runtimeDir, &st) == 0 && S_ISDIR(st.st_mode)) return std::string(runtimeDir) + "/Keyvane.lock";
    }
    return "/tmp/keyvane-" + std::to_string(uid) + ".lock";
}

std::string ConfigFolder(const char* configHome, const char* home) {
    if (configHome != nullptr && configHome[0] == '/') return configHome;
    return std::string(home != nullptr ? home : "") + "/.config";
}

std::string UserListFolder(const char* configHome, const char* home) {
    return ConfigFolder(configHome, home) + "/keyvane";
}

bool MakeFolders(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

System::Lock LockFile(const std::string& path, unsigned long& error, UniqueFd& held) {
    // O_NOFOLLOW: in a shared /tmp a link planted by another user must not be followed.
    UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
        error = static_cast<unsigned long>(errno);
        return System::Lock::Failed;
    }
    struct stat st {};
    const bool statted = fstat(fd.Get(), &st) == 0;
    if (!statted || st.st_uid != geteuid() || !S_ISREG(st.st_mode)) {
        error = static_cast<unsigned long>(statted ? EACCES : errno);
        return System::Lock::Failed;
    }
    while (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return System::Lock::AlreadyExists;
        error = static_cast<unsigned long>(errno);
        return System::Lock::Failed;
    }
    held = std::move(fd);
    return System::Lock::Created;
}

PosixSystem::PosixSystem(int argc, char** argv, std::string listFolder) : listFolder_(std::move(listFolder)) {
    for (int i = 1; i < argc; ++i) args_.emplace_back(argv[i]);
}

System::Lock PosixSystem::AcquireInstanceLock(unsigned long& error) {
    errno = 0;
    return LockFile(InstanceLockPath(std::getenv("XDG_RUNTIME_DIR"), geteuid()), error, lock_);
}

bool PosixSystem::CanAccessFolder(const std::string& folder) {
    return faccessat(AT_FDCWD, folder.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
}

std::string PosixSystem::ExePath() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

// A folder that cannot be made is still named: the access check then refuses it with the
// message that tells the user which folder it is.
std::string PosixSystem::ListFolder() {
    if (!listFolder_.empty()) MakeFolders(listFolder_);
    return listFolder_;
}

void PosixSystem::Exit(int code) { std::exit(code); }

}  // namespace keyvane
