#include "platform/linux/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/system.h"
#include "platform/linux/unique_fd.h"

namespace keyvane {

std::string AutostartFolder(const char* configHome, const char* home) {
    return ConfigFolder(configHome, home) + "/autostart";
}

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

// The autostart folder, once it is known to exist. Nothing is held open in between.
class DesktopAutostartFolder : public AutostartKey {
public:
    explicit DesktopAutostartFolder(const std::string& folder) : folder_(folder) {}
    bool ValueExists(const std::string& name) override;
    bool WriteRunEntry(const std::string& name, const std::string& exePath) override;
    void DeleteValue(const std::string& name) override { unlink(PathOf(name).c_str()); }

private:
    std::string PathOf(const std::string& name) const { return folder_ + "/" + name + ".desktop"; }
    std::string folder_;
};

bool DesktopAutostartFolder::ValueExists(const std::string& name) {
    struct stat st {};
    return lstat(PathOf(name).c_str(), &st) == 0;
}

// Written beside the entry and renamed over it, so a session that starts meanwhile never
// reads half an entry.
bool DesktopAutostartFolder::WriteRunEntry(const std::string& name, const std::string& exePath) {
    const std::string target = PathOf(name);
    const std::string temp = target + ".tmp" + std::to_string(getpid());
    UniqueFd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd) return false;
    const bool written = WriteAll(fd.Get(), AutostartEntry(name, exePath)) && fsync(fd.Get()) == 0;
    if (!fd.Close() || !written || rename(temp.c_str(), target.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<AutostartKey> DesktopAutostart::Open() {
    if (!MakeFolders(folder_)) return nullptr;
    return std::make_unique<DesktopAutostartFolder>(folder_);
}

}  // namespace keyvane
