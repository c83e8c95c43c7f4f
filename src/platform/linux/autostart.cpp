/*
 * Writes and removes the XDG autostart entry that starts the program at login.
 * DesktopAutostart::Open makes the folder and hands out a DesktopAutostartFolder, which names each
 * entry <folder>/<name>.desktop. There, existence is the on state: WriteRunEntry writes the text
 * that AutostartEntry builds with QuoteExecArgument, and DeleteValue unlinks the file. Each call
 * works on paths afresh, holding nothing open between calls.
 */
#include "platform/linux/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/system.h"
#include "platform/linux/unique_fd.h"

namespace keyvane {

std::string AutostartFolder(const char* configHome, const char* home) {
    return ConfigFolder(configHome, home) + "/autostart";
}

// Two passes: the Exec quoting rules first, then the string-value escaping over the whole quoted
// text. For /x/$y, the first pass gives "/x/\$y" and the second "/x/\\$y"; a literal 50% becomes
// "50%%".
std::string QuoteExecArgument(const std::string& arg) {
    std::string quoted = "\"";
    for (const char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (const char c : quoted) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\t':
                value += "\\t";
                break;
            case '\r':
                value += "\\r";
                break;
            default:
                value += c;
        }
    }
    return value;
}

// The quoting keeps a path with spaces as one argument ahead of /auto; name goes into Name= as it
// is.
std::string AutostartEntry(const std::string& name, const std::string& exePath) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           name +
           "\n"
           "Comment=Starts programs from global keyboard shortcuts\n"
           "Exec=" +
           QuoteExecArgument(exePath) +
           " /auto\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

namespace {

// Loops over short writes and retries on EINTR; a write of zero bytes counts as failure, so the
// loop cannot spin.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// stat follows links, so a link to an executable regular file counts.
bool IsProgramFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The autostart folder, once it is known to exist. Nothing is held open in between.
class DesktopAutostartFolder : public AutostartKey {
public:
    DesktopAutostartFolder(const std::string& folder, const std::string& program)
        : folder_(folder), program_(program) {}
    bool ValueExists(const std::string& name) override;
    FileResult WriteRunEntry(const std::string& name, const std::string& exePath) override;
    void DeleteValue(const std::string& name) override { unlink(PathOf(name).c_str()); }

private:
    std::string PathOf(const std::string& name) const { return folder_ + "/" + name + ".desktop"; }
    std::string folder_;
    std::string program_;
};

bool DesktopAutostartFolder::ValueExists(const std::string& name) {
    struct stat st {};
    // lstat, so a dangling link or any other file with the entry's name counts as present.
    return lstat(PathOf(name).c_str(), &st) == 0;
}

// Written beside the entry and renamed over it, so a session that starts meanwhile never
// reads half an entry.
FileResult DesktopAutostartFolder::WriteRunEntry(const std::string& name, const std::string& exePath) {
    // exePath is checked only when no installed command is given, since otherwise the entry never
    // names it.
    if (program_.empty() && !IsProgramFile(exePath)) {
        return FileResult::Fail("The program file \"" + exePath +
                                "\" is not there any more (moved or removed since Keyvane started), so the entry was "
                                "left as it was. Start Keyvane again, then click OK");
    }
    const std::string target = PathOf(name);
    // The pid suffix keeps two processes writing at once from sharing one temporary file.
    const std::string temp = target + ".tmp" + std::to_string(getpid());
    // O_NOFOLLOW refuses a symlink at the temporary name rather than writing through it.
    UniqueFd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd) return FileResult::Fail("Cannot create \"" + temp + "\": " + std::strerror(errno));
    // fsync before rename, so after a crash the entry is either the old one or the whole new one.
    const bool written =
        WriteAll(fd.Get(), AutostartEntry(name, program_.empty() ? exePath : program_)) && fsync(fd.Get()) == 0;
    // Saves errno from writing or fsync before Close or rename can change it.
    const int error = errno;
    if (!fd.Close() || !written || rename(temp.c_str(), target.c_str()) != 0) {
        // A writing failure reports its saved errno; otherwise the errno of close or rename.
        const std::string why = std::strerror(written ? errno : error);
        unlink(temp.c_str());
        return FileResult::Fail("Cannot write \"" + target + "\": " + why);
    }
    return FileResult::Ok();
}

}  // namespace

std::unique_ptr<AutostartKey> DesktopAutostart::Open() {
    // Null when the folder cannot be made.
    if (!MakeFolders(folder_)) return nullptr;
    return std::make_unique<DesktopAutostartFolder>(folder_, program_);
}

}  // namespace keyvane
