#include "platform/linux/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace keyvane {

namespace {

FileResult Errno() { return FileResult::Fail(std::strerror(errno)); }

// Saving through a symbolic link updates the file it points to, not the link.
std::string ResolveLink(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string out(real);
    std::free(real);
    return out;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

PosixFileOps::~PosixFileOps() {
    if (fd_ >= 0) close(fd_);
}

bool PosixFileOps::FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FileResult PosixFileOps::ReadAll(const std::string& path, std::string& bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Errno();
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) bytes.reserve(static_cast<size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const FileResult err = Errno();
            close(fd);
            return err;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return FileResult::Ok();
}

FileResult PosixFileOps::CreateTemp(const std::string& target, std::string& temp) {
    if (fd_ >= 0) CloseTemp();
    const std::string real = ResolveLink(target);
    std::random_device rd;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp = real + ".tmp" + std::to_string(rd() % 1000000);
        fd_ = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) return FileResult::Ok();
        if (errno != EEXIST) break;
    }
    const FileResult err = Errno();
    temp.clear();
    return err;
}

FileResult PosixFileOps::Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Errno();
        done += static_cast<size_t>(n);
    }
    return FileResult::Ok();
}

FileResult PosixFileOps::Flush() { return fsync(fd_) == 0 ? FileResult::Ok() : Errno(); }

FileResult PosixFileOps::CloseTemp() {
    if (fd_ < 0) return FileResult::Ok();
    const int rc = close(fd_);
    fd_ = -1;
    return rc == 0 ? FileResult::Ok() : Errno();
}

FileResult PosixFileOps::Replace(const std::string& temp, const std::string& target) {
    const std::string real = ResolveLink(target);
    if (rename(temp.c_str(), real.c_str()) != 0) return Errno();
    // The rename itself reaches the disk with the folder's entry.
    const int dir = open(FolderOf(real).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return FileResult::Ok();
}

void PosixFileOps::Remove(const std::string& path) {
    if (!path.empty()) unlink(path.c_str());
}

}  // namespace keyvane
