#include "platform/linux/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/linux/unique_fd.h"

namespace keyvane {

namespace {

FileResult Errno() { return FileResult::Fail(std::strerror(errno)); }

struct FreeMalloced {
    void operator()(char* p) const { std::free(p); }
};

// Saving through a symbolic link updates the file it points to, not the link.
std::string ResolveLink(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    const std::unique_ptr<char, FreeMalloced> real(realpath(path.c_str(), nullptr));
    return real ? std::string(real.get()) : path;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A temporary file beside its target (the target of a link already resolved).
class PosixTempFile : public TempFile {
public:
    PosixTempFile(UniqueFd fd, std::string path, std::string target)
        : fd_(std::move(fd)), path_(std::move(path)), target_(std::move(target)) {}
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

private:
    UniqueFd fd_;
    std::string path_, target_;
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

bool PosixFileOps::FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FileResult PosixFileOps::ReadAll(const std::string& path, std::string& bytes) {
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return Errno();
    struct stat st {};
    if (fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode)) bytes.reserve(static_cast<size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = read(fd.Get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Errno();
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    return FileResult::Ok();
}

FileResult PosixFileOps::CreateTemp(const std::string& target, std::unique_ptr<TempFile>& file) {
    file.reset();
    const std::string real = ResolveLink(target);
    std::random_device rd;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string temp = real + ".tmp" + std::to_string(rd() % 1000000);
        UniqueFd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd) {
            file = std::make_unique<PosixTempFile>(std::move(fd), std::move(temp), real);
            return FileResult::Ok();
        }
        if (errno != EEXIST) break;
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

}  // namespace keyvane
