#include "platform/linux/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>

#include "platform/linux/list_rights.h"
#include "platform/linux/unique_fd.h"

namespace keyvane {

namespace {

FileResult Errno() { return FileResult::Fail(std::strerror(errno)); }

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Gives a new file the owner, group, mode and access list of the file it is to replace, so
// that a save neither opens a private list to others nor takes it from its group: exactly
// those, and no access list of the folder's. The owner and group can be kept only where the
// system lets us (root, or a group we belong to); a group that cannot be kept gets none of
// the group's rights, rather than ours getting them. `changed` says whose access that took.
FileResult KeepRights(int fd, const std::string& oldPath, const struct stat& old, std::string& changed) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0) fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    struct stat now {};
    if (fstat(fd, &now) != 0) return Errno();
    const bool ownerKept = now.st_uid == old.st_uid, groupKept = now.st_gid == old.st_gid;
    // What a default access list of the folder gave the new file goes first.
    if (fremovexattr(fd, kAccessListAttribute) != 0 && errno != ENODATA && errno != ENOTSUP) {
        const int error = errno;
        if (!AccessListOf(fd).empty()) return FileResult::Fail(std::strerror(error));
    }
    mode_t mode = old.st_mode & 0777;
    if (!groupKept) mode &= ~static_cast<mode_t>(S_IRWXG);
    if (fchmod(fd, mode) != 0) {
        // Some file systems give every file the mode of their mount (FAT, some network
        // mounts): a mode narrower for others than the old one is kept, never a wider one.
        const int error = errno;
        if (fstat(fd, &now) != 0 || (now.st_mode & 077 & ~mode) != 0) return FileResult::Fail(std::strerror(error));
    }
    std::string acl = AccessListOf(oldPath);
    const bool groupHadRights = acl.empty() ? (old.st_mode & S_IRWXG) != 0 : GroupRightsOf(acl) != 0;
    if (!groupKept) acl = WithoutGroupRights(acl);
    // Without it the group's entry would take the mask's rights: more than the old file gave.
    if (!acl.empty() && fsetxattr(fd, kAccessListAttribute, acl.data(), acl.size(), 0) != 0) return Errno();
    std::optional<std::uint32_t> lostOwner, lostGroup;
    if (!ownerKept) lostOwner = old.st_uid;
    if (!groupKept && groupHadRights) lostGroup = old.st_gid;
    if (lostOwner || lostGroup) changed = AccessChange(oldPath, lostOwner, lostGroup, Accounts::OfSystem());
    return FileResult::Ok();
}

// A temporary file beside its target (the target of a link already resolved).
class PosixTempFile : public TempFile {
public:
    PosixTempFile(UniqueFd fd, std::string path, std::string target, std::string accessChanged)
        : fd_(std::move(fd)),
          path_(std::move(path)),
          target_(std::move(target)),
          accessChanged_(std::move(accessChanged)) {}
    ~PosixTempFile() override {
        if (committed_) return;
        fd_.Reset();
        unlink(path_.c_str());
    }

    FileResult Write(const std::string& bytes) override {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd_.Get(), bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return Errno();
            done += static_cast<size_t>(n);
        }
        return FileResult::Ok();
    }

    FileResult Flush() override { return fsync(fd_.Get()) == 0 ? FileResult::Ok() : Errno(); }

    FileResult Close() override { return fd_.Close() ? FileResult::Ok() : Errno(); }

    FileResult Commit() override {
        if (rename(path_.c_str(), target_.c_str()) != 0) return Errno();
        committed_ = true;
        // The rename itself reaches the disk with the folder's entry.
        const UniqueFd dir(open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir) fsync(dir.Get());
        return FileResult::Ok();
    }

    std::string AccessChanged() const override { return accessChanged_; }

private:
    UniqueFd fd_;
    std::string path_, target_;
    std::string accessChanged_;
    bool committed_ = false;
};

// A program that opens a file while we hold a lease on it breaks the lease, and the system
// tells the holder with SIGIO, whose default action ends the process.
void IgnoreLeaseBreaks() {
    static const bool ignored = [] {
        struct sigaction old {};
        if (sigaction(SIGIO, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) std::signal(SIGIO, SIG_IGN);
        return true;
    }();
    (void)ignored;
}

}  // namespace

std::string LinkTarget(const std::string& path, LinkEnd& end) {
    end = LinkEnd::File;
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {  // the system's own limit on a chain of links
        struct stat st {};
        if (lstat(at.c_str(), &st) != 0) {
            // A folder on the way may itself be a link in a loop.
            if (errno == ELOOP)
                end = LinkEnd::Loop;
            else if (at != path)
                end = LinkEnd::Missing;
            return at;
        }
        if (!S_ISLNK(st.st_mode)) return at;
        std::string to(PATH_MAX, '\0');
        const ssize_t n = readlink(at.c_str(), to.data(), to.size());
        if (n < 0) return at;
        to.resize(static_cast<size_t>(n));
        at = to.starts_with('/') ? to : FolderOf(at) + "/" + to;
    }
    // A loop: a rename over the link would succeed and put a plain file in its place.
    end = LinkEnd::Loop;
    return path;
}

bool PosixFileOps::FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FileResult PosixFileOps::ReadAll(const std::string& path, std::string& bytes, FileFacts& facts) {
    // Opened without waiting: a FIFO or a device put in place of the list since it was looked
    // at must not hold the program up, and is refused below.
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) return Errno();
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0) return Errno();
    if (!S_ISREG(st.st_mode)) return FileResult::Fail(kNotRegularFile);
    if (static_cast<std::uint64_t>(st.st_size) > kMaxReadBytes) return FileResult::Fail(kTooLarge);
    facts = {};
    facts.known = true;
    facts.owner = st.st_uid, facts.group = st.st_gid, facts.mode = st.st_mode;
    struct statfs fs {};
    if (fstatfs(fd.Get(), &fs) == 0) facts.fileSystem = static_cast<std::uint64_t>(fs.f_type);
    facts.security = AccessListOf(fd.Get());
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = read(fd.Get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Errno();
        if (n == 0) break;
        if (bytes.size() + static_cast<size_t>(n) > kMaxReadBytes) return FileResult::Fail(kTooLarge);  // still growing
        bytes.append(buf, static_cast<size_t>(n));
    }
    return FileResult::Ok();
}

FileResult PosixFileOps::CreateTemp(const std::string& target, std::unique_ptr<TempFile>& file) {
    file.reset();
    LinkEnd end = LinkEnd::File;
    const std::string real = LinkTarget(target, end);
    // A link to nothing: its file is elsewhere, on a disk or in a synced folder that is not
    // there now, or the link is broken. A plain file in the link's place would cut the list
    // off from it.
    if (end == LinkEnd::Missing) return FileResult::Fail("It is a link to \"" + real + "\", which does not exist.");
    if (end == LinkEnd::Loop) return FileResult::Fail("It is a link that leads round in a loop, to no file.");
    struct stat old {};
    const bool keep = stat(real.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    std::random_device rd;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string temp = real + ".tmp" + std::to_string(rd() % 1000000);
        // Private until it has the old file's rights: never readable by others meanwhile.
        UniqueFd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, keep ? 0600 : 0666));
        if (fd) {
            std::string changed;
            if (keep) {
                const FileResult kept = KeepRights(fd.Get(), real, old, changed);
                if (!kept.ok) {
                    unlink(temp.c_str());
                    return kept;
                }
            }
            file = std::make_unique<PosixTempFile>(std::move(fd), std::move(temp), real, std::move(changed));
            return FileResult::Ok();
        }
        if (errno != EEXIST) break;
    }
    return Errno();
}

FileResult PosixFileOps::MoveAside(const std::string& path, const std::string& suffix, std::string& movedTo) {
    LinkEnd end = LinkEnd::File;
    const std::string real = LinkTarget(path, end);
    for (int n = 1; n < 100; ++n) {
        movedTo = real + suffix + (n > 1 ? "-" + std::to_string(n) : "");
        if (renameat2(AT_FDCWD, real.c_str(), AT_FDCWD, movedTo.c_str(), RENAME_NOREPLACE) == 0)
            return FileResult::Ok();
        if (errno == EINVAL || errno == ENOSYS) {  // a file system without the flag: look first
            struct stat st {};
            if (lstat(movedTo.c_str(), &st) != 0)
                return rename(real.c_str(), movedTo.c_str()) == 0 ? FileResult::Ok() : Errno();
            errno = EEXIST;
        }
        if (errno != EEXIST) return Errno();
    }
    return Errno();
}

bool PosixFileOps::BeingWritten(const std::string& path) {
    IgnoreLeaseBreaks();
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return false;
    // Held for a moment only: a writer that opens the file meanwhile waits that long.
    if (fcntl(fd.Get(), F_SETLEASE, F_RDLCK) == 0) {
        fcntl(fd.Get(), F_SETLEASE, F_UNLCK);
        return false;
    }
    return errno == EAGAIN;
}

std::vector<RightsFinding> PosixFileOps::OthersWhoMayChange(const std::string& path, const FileFacts& facts) {
    return ListRights(path, facts);
}

}  // namespace keyvane
