#include "platform/linux/system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace keyvane {

namespace {

constexpr const char* kLockName = "Keyvane.lock";
constexpr std::string_view kDeleted = " (deleted)";

// What keeps a folder from holding the lock, or nothing: it must be the user's own, and no
// one else may write it.
std::string NotPrivate(const struct stat& st) {
    if (st.st_uid != geteuid()) return "its folder belongs to another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "other users may write its folder";
    return {};
}

std::string SystemError(int error) { return std::string(std::strerror(error)) + " (" + std::to_string(error) + ")"; }

}  // namespace

std::string InstanceLockFolder(const char* runtimeDir, const char* stateHome, const char* home) {
    struct stat st {};
    if (runtimeDir != nullptr && runtimeDir[0] == '/' && stat(runtimeDir, &st) == 0 && S_ISDIR(st.st_mode) &&
        NotPrivate(st).empty()) {
        return runtimeDir;
    }
    if (stateHome != nullptr && stateHome[0] == '/') return std::string(stateHome) + "/keyvane";
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/keyvane";
    return {};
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

System::Lock TakeInstanceLock(const std::string& folder, std::string& failure, UniqueFd& held) {
    const auto fail = [&](const std::string& where, const std::string& why) {
        failure = "Keyvane could not take its single-instance lock" + where + ": " + why +
                  ". It runs without it: a second Keyvane could start.";
        return System::Lock::Failed;
    };
    if (folder.empty()) return fail("", "no folder of the user's own is known (HOME is not an absolute path)");
    const std::string at = " at " + folder + "/" + kLockName;
    MakeFolders(folder);  // what cannot be made, the open says
    // The folder is checked and the file made through one descriptor, so that the folder
    // checked is the one that holds the file.
    const UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!dir || fstat(dir.Get(), &st) != 0) return fail(at, SystemError(errno));
    if (const std::string why = NotPrivate(st); !why.empty()) return fail(at, why);
    // O_NOFOLLOW: a link in its place is refused.
    UniqueFd fd(openat(dir.Get(), kLockName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd || fstat(fd.Get(), &st) != 0) return fail(at, SystemError(errno));
    if (!S_ISREG(st.st_mode)) return fail(at, "it is not a regular file");
    if (st.st_uid != geteuid()) return fail(at, "it belongs to another user");
    while (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return System::Lock::AlreadyExists;
        return fail(at, SystemError(errno));
    }
    held = std::move(fd);
    return System::Lock::Created;
}

std::string ProgramPath(const std::string& link) {
    struct stat st {};
    if (link.size() > kDeleted.size() && link.ends_with(kDeleted) && lstat(link.c_str(), &st) != 0) {
        return link.substr(0, link.size() - kDeleted.size());
    }
    return link;
}

PosixSystem::PosixSystem(int argc, char** argv, std::string listFolder) : listFolder_(std::move(listFolder)) {
    for (int i = 1; i < argc; ++i) args_.emplace_back(argv[i]);
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) exePath_ = ProgramPath(std::string(buf, static_cast<size_t>(n)));
}

System::Lock PosixSystem::AcquireInstanceLock(std::string& failure) {
    lockFolder_ =
        InstanceLockFolder(std::getenv("XDG_RUNTIME_DIR"), std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    return TakeInstanceLock(lockFolder_, failure, lock_);
}

bool PosixSystem::CanAccessFolder(const std::string& folder) {
    return faccessat(AT_FDCWD, folder.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
}

// A folder that cannot be made is still named: the access check then refuses it with the
// message that tells the user which folder it is.
std::string PosixSystem::ListFolder() {
    if (!listFolder_.empty()) MakeFolders(listFolder_);
    return listFolder_;
}

void PosixSystem::Exit(int code) { std::exit(code); }

}  // namespace keyvane
