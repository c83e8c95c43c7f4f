// Fake services for driving the core without a screen, a keyboard or a shell.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/services.h"
#include "store/decode.h"
#include "ui/context.h"
#include "ui/main.h"

#ifdef _WIN32
#include "platform/win32/files.h"
namespace keyvane::test {
using HostFileOps = Win32FileOps;
}
#else
#include "platform/linux/files.h"
namespace keyvane::test {
using HostFileOps = PosixFileOps;
}
#endif

namespace keyvane {
// How a test shows a finding.
inline void PrintTo(const RightsFinding& f, std::ostream* os) {
    *os << "{kind " << static_cast<int>(f.kind) << ", " << f.path << ", " << f.who << (f.mountRights ? ", mount" : "")
        << "}";
}
}  // namespace keyvane

namespace keyvane::test {

constexpr char kSep = static_cast<char>(std::filesystem::path::preferred_separator);

// A fresh folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string Path(const std::string& name = "") const;
    std::string Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;
    std::vector<std::string> Names() const;

private:
    std::filesystem::path dir_;
};

// A symbolic link at `link` to `target` (relative to the link's folder, or absolute); false
// where the system makes none. Under Wine, whose Windows links are not made, a link of the
// host, which Wine follows as the host does.
bool MakeLink(const std::string& target, const std::string& link);
// Whether `path` is a symbolic link (under Wine: leads to a file of another name).
bool IsLink(const std::string& path);
bool UnderWine();
// Reads as a test of a reader that must not wait does: `read`, and `release` (which ends a
// read that waits) should it still run after five seconds, so that the test ends either way.
FileResult ReadOrRelease(FileOps& files, const std::string& path, const std::function<void()>& release);

class FakeKeys : public KeyboardState {
public:
    std::set<int> down;
    std::vector<int> reads;
    int refreshes = 0;
    // Whether it tells of keys going down (Press), so that the tick may sleep.
    bool wakes = false;
    void Refresh() override { ++refreshes; }
    bool IsDown(int vk) override {
        reads.push_back(vk);
        return down.count(vk) != 0;
    }
    bool AnyKeyDown() override { return !wakes || !down.empty(); }
    void Press(std::initializer_list<int> vks) {
        down.insert(vks);
        KeyWentDown();
    }
};

class FakePauser : public Pauser {
public:
    int totalMs = 0;
    std::function<void()> onSleep;
    void Sleep(int ms) override {
        totalMs += ms;
        if (onSleep) onSleep();
    }
};

struct Launch {
    std::string file, params;
    int show;
    bool operator==(const Launch&) const = default;
};

class FakeShell : public Shell {
public:
    std::vector<Launch> launches;
    std::function<void()> onOpen;
    void Open(const std::string& file, const std::string& params, int show) override {
        launches.push_back({file, params, show});
        if (onOpen) onOpen();
    }
};

// Gives a fresh handle for every file that exists on disk; counts the handles still held.
class FakeIcons : public IconSource {
public:
    std::set<IconHandle> live;
    std::map<IconHandle, std::string> fileOf;
    int fetches = 0;
    IconHandle Fetch(const std::string& file) override;
    void Release(IconHandle icon) override;

private:
    IconHandle next_ = 1;
};

// The host's real file operations, with a fault injected at a chosen step of a save, and
// who else may change a list as a test says.
class FaultyFileOps : public FileOps {
public:
    enum class Step { None, CreateTemp, Write, Flush, Close, Commit };
    Step failAt = Step::None;
    bool writing = false;  // another program holds every file open for writing
    // Runs once a save's new file is written in full, before it replaces the list: where
    // another program's write would be lost.
    std::function<void()> afterWrite;
    // Who else may change the list, by its path; nobody where none is given.
    std::map<std::string, std::vector<RightsFinding>> others;
    // What every new file says of whose access it changed; the host's word where empty.
    std::string accessChanged;
    int rightsChecks = 0, rightsChecksUnread = 0;  // the latter without the facts of a read
    bool FileExists(const std::string& path) override { return host_.FileExists(path); }
    FileResult ReadAll(const std::string& path, std::string& bytes, FileFacts& facts) override {
        return host_.ReadAll(path, bytes, facts);
    }
    FileResult CreateTemp(const std::string& target, std::unique_ptr<TempFile>& file) override;
    FileResult MoveAside(const std::string& path, const std::string& suffix, std::string& movedTo) override {
        return host_.MoveAside(path, suffix, movedTo);
    }
    bool BeingWritten(const std::string& path) override { return writing || host_.BeingWritten(path); }
    std::vector<RightsFinding> OthersWhoMayChange(const std::string& path, const FileFacts& facts) override {
        ++rightsChecks;
        rightsChecksUnread += facts.known ? 0 : 1;
        const auto it = others.find(path);
        return it == others.end() ? std::vector<RightsFinding>{} : it->second;
    }

private:
    HostFileOps host_;
};

// Counts the open keys: each one closes itself when dropped.
class FakeAutostart : public Autostart {
public:
    bool canOpen = true, canWrite = true;
    std::string refusal;  // the reason a refused write gives
    Trigger trigger = Trigger::WindowsLogon;
    int openKeys = 0;
    std::map<std::string, std::string> values;  // name -> the exe path written
    std::unique_ptr<AutostartKey> Open() override;
    Trigger StartsAt() const override { return trigger; }
};

class FakeLocale : public FixedLocale {
public:
    std::string separator = ".";
    std::string DecimalSeparator() override { return separator; }
};

struct Box {
    std::string text, caption;
    unsigned flags;
};

// Records what the program shows and answers as scripted.
class FakeGui : public Gui {
public:
    std::vector<Box> boxes;
    std::vector<int> answers;  // for message boxes, in order; IdOk/IdYes when none is left
    std::function<void(const Box&)> onBox;
    std::map<Form*, std::function<void()>> modalScript;  // runs inside the form's modal loop
    std::vector<Form*> modals;
    std::vector<Form*> closed;
    std::set<Form*> hidden;
    std::set<Form*> minimized;
    TrayHost tray = TrayHost::DoubleClick;
    std::vector<std::string> balloons;
    std::vector<FileDialog*> dialogs;
    std::vector<std::string> openAnswers, saveAnswers;  // chosen paths; "" cancels
    bool running = false, terminated = false;
    std::function<void()> loop;

    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    void ShowModal(ModalForm& form) override;
    void CloseForm(ModalForm& form) override { closed.push_back(&form); }
    void Show(TFMain& form) override { hidden.erase(&form); }
    void Hide(TFMain& form) override { hidden.insert(&form); }
    void Minimize(TFMain& form) override {
        hidden.erase(&form);
        minimized.insert(&form);
    }
    void Restore(TFMain& form) override { minimized.erase(&form); }
    bool IsMinimized(TFMain& form) override { return minimized.count(&form) != 0; }
    TrayHost Tray() override { return tray; }
    void ShowBalloon(const std::string& title, const std::string& text, int timeoutMs) override {
        balloons.push_back(title + "|" + text + "|" + std::to_string(timeoutMs));
    }
    bool ExecuteOpen(FileDialog& dialog) override { return Answer(dialog, openAnswers); }
    bool ExecuteSave(FileDialog& dialog) override { return Answer(dialog, saveAnswers); }
    void Run(TFMain&) override {
        running = true;
        if (loop) loop();
    }
    void Terminate() override { terminated = true; }

private:
    bool Answer(FileDialog& dialog, std::vector<std::string>& answers);
};

struct ExitCalled {
    int code;
};

class FakeSystem : public System {
public:
    Lock lock = Lock::Created;
    std::string lockFailure;
    bool access = true;
    std::string exePath;
    std::string listFolder;  // empty: beside the program
    std::vector<std::string> args;
    std::vector<std::string> accessChecked;
    Lock AcquireInstanceLock(std::string& failure) override {
        failure = lockFailure;
        return lock;
    }
    bool CanAccessFolder(const std::string& folder) override {
        accessChecked.push_back(folder);
        return access;
    }
    std::string ExePath() override { return exePath; }
    std::string ListFolder() override { return listFolder; }
    std::vector<std::string> Args() override { return args; }
    char PathSeparator() override { return kSep; }
    [[noreturn]] void Exit(int code) override { throw ExitCalled{code}; }
};

// Every fake, wired into one set of services.
struct FakeServices {
    FakeGui gui;
    FakeKeys keys;
    FakePauser pauser;
    FakeShell shell;
    FakeIcons icons;
    FaultyFileOps files;
    FakeAutostart autostart;
    FakeLocale locale;
    FakeSystem system;
    Keyboard keyboard{keys};
    Services svc{gui, keyboard, pauser, shell, icons, files, autostart, locale, system};
};

}  // namespace keyvane::test
