// The seams between the portable core and the operating system. Each interface has a
// Windows implementation (platform/win32), a Linux one (platform/linux) and fakes in tests.
// Nothing here includes a platform header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace keyvane {

class ModalForm;
class TFMain;

// Physical key states, asked by Windows virtual-key code (0 is never down).
class KeyboardState {
public:
    virtual ~KeyboardState() = default;
    // Called as a walk begins, before anything is asked: a source whose keys count as held
    // only so long (the portal's activations) lets go of them here, never inside a walk.
    virtual void WalkStarting() {}
    // Called at the start of a walk and after every launch: a source that answers from one
    // snapshot per question batch (X11) takes its snapshot here.
    virtual void Refresh() {}
    virtual bool IsDown(int vk) = 0;
    // Whether any key at all is down, as of the source's last reading (Refresh, or the news
    // that wakes the tick). A source answers false only when it also calls KeyWentDown() as a
    // key goes down, since the tick sleeps in between; one that cannot, answers true and is
    // asked every tick.
    virtual bool AnyKeyDown() { return true; }
    // Whom a key going down wakes; Keyboard sets it on the source it reads.
    void OnKeyDown(std::function<void()> wake) { wake_ = std::move(wake); }

protected:
    // A key went down: called on the GUI thread by a source that lets the tick sleep.
    void KeyWentDown() {
        if (wake_) wake_();
    }

private:
    std::function<void()> wake_;
};

// The keyboard the tick reads: one source of key states at a time, read directly. A platform
// whose source is settled only after start (a Wayland desktop answers later, or not at all)
// chooses again then; whoever hears of keys going down goes on hearing of the new source.
class Keyboard {
public:
    Keyboard() : source_(&None()) {}  // no source yet: no key is ever down
    explicit Keyboard(KeyboardState& source) : source_(&source) {}
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    KeyboardState& Source() const { return *source_; }
    void Choose(KeyboardState& source) {
        source_->OnKeyDown(nullptr);
        source_ = &source;
        source_->OnKeyDown(wake_);
    }
    // What the tick does when a key goes down while it sleeps; empty to stop hearing of it.
    void OnKeyDown(std::function<void()> wake) {
        wake_ = std::move(wake);
        source_->OnKeyDown(wake_);
    }

private:
    static KeyboardState& None() {
        struct NoKeys : KeyboardState {
            bool IsDown(int) override { return false; }
            bool AnyKeyDown() override { return false; }
        };
        static NoKeys none;
        return none;
    }
    KeyboardState* source_;
    std::function<void()> wake_;
};

class ShortcutTable;

// A key source that hears only the combinations it was given (a Wayland desktop that binds
// them): told the table at start and after every change of it.
class ShortcutBinder {
public:
    virtual void Bind(const ShortcutTable& table) = 0;

protected:
    ~ShortcutBinder() = default;
};

// Blocks the calling thread.
class Pauser {
public:
    virtual ~Pauser() = default;
    virtual void Sleep(int ms) = 0;
};

// The system's "open" action; never waits for what it starts, reports nothing.
class Shell {
public:
    virtual ~Shell() = default;
    virtual void Open(const std::string& file, const std::string& params, int showCmd) = 0;
};

// Small shell icons. A handle is opaque to the core; 0 means no icon.
using IconHandle = std::uintptr_t;
class IconSource {
public:
    virtual ~IconSource() = default;
    virtual IconHandle Fetch(const std::string& file) = 0;
    virtual void Release(IconHandle icon) = 0;
};

// Result of a primitive file operation: ok, or the system's reason for the failure.
struct FileResult {
    bool ok = true;
    std::string reason;
    static FileResult Ok() { return {}; }
    static FileResult Fail(std::string why) { return {false, std::move(why)}; }
};

// A new temporary file beside a target, open for writing. Dropped before Commit succeeds, it
// is closed and removed: a save that fails at any step leaves nothing behind.
class TempFile {
public:
    virtual ~TempFile() = default;
    virtual FileResult Write(const std::string& bytes) = 0;
    virtual FileResult Flush() = 0;  // to the disk
    virtual FileResult Close() = 0;  // may report a write that failed late
    // After Close: puts the file in place of the target in one step, also when the target
    // exists.
    virtual FileResult Commit() = 0;
    // Where the new file could not keep the owner (or group) of the file it replaces, since
    // only an administrator may give a file away: a message that says whose access changed.
    // Empty where it kept them, or where nobody's access changed.
    virtual std::string AccessChanged() const { return {}; }
};

// What a read learned of the file it opened, so that the file that was read is the one whose
// rights are judged. Each system fills its own part.
struct FileFacts {
    bool known = false;
    // POSIX: owner, group and mode of the file, and its file system (statfs's f_type).
    std::uint32_t owner = 0, group = 0, mode = 0;
    std::uint64_t fileSystem = 0;
    // The file's access list as the system keeps it: Linux, the POSIX ACL's extended
    // attribute (empty without one); Windows, a self-relative security descriptor with owner
    // and DACL.
    std::string security;
    bool persistentAcls = true;  // Windows: the volume keeps ACLs (FAT and exFAT do not)
};

// Someone besides the user (and root, or the administrators and the system) who may change
// the list, the folders on its way, or the program's own folder.
struct RightsFinding {
    enum class Kind {
        Owner,          // `path` belongs to `who`
        File,           // `who` may change or replace the file `path`
        Folder,         // `who` may add, rename or delete files in the folder `path`
        ProgramFolder,  // `who` may add files to the folder `path` that holds the program
    };
    Kind kind = Kind::File;
    std::string path;
    std::string who;           // the user, group or account, as the system names it
    bool mountRights = false;  // the rights come from the mount options (FAT, exFAT, NTFS)
    bool operator==(const RightsFinding&) const = default;
};

// The largest file a read takes. A list of shortcuts takes about 150 bytes a row, so this is
// well over a million rows, and loading it takes about 450 MiB; a larger file is a mistake
// (or a device) that would only exhaust the memory.
inline constexpr std::uint64_t kMaxReadBytes = std::uint64_t{256} << 20;
inline constexpr const char* kNotRegularFile = "It is not a regular file.";
inline constexpr const char* kTooLarge = "It is larger than 256 MiB, far more than any list of shortcuts.";

// Primitive file operations; the list file's save and load are built on them so that a
// fault can be injected at each step.
class FileOps {
public:
    virtual ~FileOps() = default;
    virtual bool FileExists(const std::string& path) = 0;  // a folder does not count
    // Reads a regular file whole, never waiting for a writer (a FIFO or a device swapped in
    // is refused), and tells what it learned of the opened file.
    virtual FileResult ReadAll(const std::string& path, std::string& bytes, FileFacts& facts) = 0;
    // Creates a new, empty temporary file that will replace `target` (through a symbolic
    // link, its target), with the rights of the file it replaces; `file` owns it.
    virtual FileResult CreateTemp(const std::string& target, std::unique_ptr<TempFile>& file) = 0;
    // Renames the file at `path` (through a symbolic link, its target) in its own folder to
    // its name followed by `suffix`, or by `suffix`, "-" and a number where that is taken;
    // never replaces a file. `movedTo` is the new path.
    virtual FileResult MoveAside(const std::string& path, const std::string& suffix, std::string& movedTo) = 0;
    // Who else may change the list at `path`, which was just read (`facts`), or the folders
    // that lead to it; empty where nobody may, or where the system cannot tell.
    virtual std::vector<RightsFinding> OthersWhoMayChange(const std::string& path, const FileFacts& facts) {
        (void)path, (void)facts;
        return {};
    }
    // Whether another program holds the file open for writing, where the system can tell;
    // false when it cannot.
    virtual bool BeingWritten(const std::string& path) {
        (void)path;
        return false;
    }
};

// The open per-user "start with logon" entries (the Run key on Windows, the autostart folder
// on X11); closed when dropped.
class AutostartKey {
public:
    virtual ~AutostartKey() = default;
    virtual bool ValueExists(const std::string& name) = 0;
    // Writes the entry that starts `exePath` with `/auto`. Fails when the system refuses, with
    // the reason where the system gives one to tell (none on Windows).
    virtual FileResult WriteRunEntry(const std::string& name, const std::string& exePath) = 0;
    virtual void DeleteValue(const std::string& name) = 0;
};

class Autostart {
public:
    // What starts the entries: the Windows logon, or the login to a desktop session.
    enum class Trigger { WindowsLogon, DesktopLogin };
    virtual ~Autostart() = default;
    virtual Trigger StartsAt() const { return Trigger::WindowsLogon; }
    // Opens or creates the key/folder; null when it cannot.
    virtual std::unique_ptr<AutostartKey> Open() = 0;
};

class Locale {
public:
    virtual ~Locale() = default;
    virtual std::string DecimalSeparator() = 0;  // UTF-8
    virtual std::string Lower(const std::string& text) = 0;
    // "ANSI" text of lists without a byte-order mark, to UTF-8.
    virtual std::string AnsiToUtf8(const std::string& bytes) = 0;
};

// Show commands of Shell::Open, with their Windows values.
namespace sw {
constexpr int ShowNormal = 1, ShowMinimized = 2, ShowMaximized = 3, Show = 5, Minimize = 6, ShowMinNoActive = 7;
}  // namespace sw

// Message box flags and results, with their Windows values.
namespace mb {
constexpr unsigned Ok = 0x0, YesNo = 0x4, IconError = 0x10, IconWarning = 0x30;
constexpr int IdOk = 1, IdYes = 6, IdNo = 7;
}  // namespace mb

struct FileDialog {
    std::string Title;
    std::string FileName;  // preset, and the chosen path after Execute
    std::string Filter;    // "All files (*.*)|*.*"
    std::string DefaultExt;
    bool OverwritePrompt = false;
};

// How the desktop hosts the tray icon.
enum class TrayHost {
    Absent,       // no notification area: no icon brings a hidden window back (not "None": X11 defines it)
    DoubleClick,  // the icon is activated by a double-click (Windows, XEmbed trays)
    Click,        // the host activates the icon by its own gesture, told as a click (D-Bus trays)
};

// Windows, dialogs and the application object. The main window and the modal forms come by
// their own types, so that a GUI finds each one's view without a cast.
class Gui {
public:
    virtual ~Gui() = default;
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
    virtual void ShowModal(ModalForm& form) = 0;  // returns when the form closes
    virtual void CloseForm(ModalForm& form) = 0;
    virtual void Show(TFMain& form) = 0;
    virtual void Hide(TFMain& form) = 0;
    // The notification area as it is now. A GUI on a desktop that may have none, or change it
    // while the program runs, calls TFMain::TrayIcon1HostChange whenever it comes or goes.
    virtual TrayHost Tray() { return TrayHost::DoubleClick; }
    // While Tray() is Absent the taskbar stands in for the tray: Minimize shows the window
    // minimised there; Restore takes it out of that state, and leaves a hidden window hidden.
    // A GUI whose desktop always has a tray never gets these.
    virtual void Minimize(TFMain&) {}
    virtual void Restore(TFMain&) {}
    virtual bool IsMinimized(TFMain&) { return false; }
    virtual void ShowBalloon(const std::string& title, const std::string& text, int timeoutMs) = 0;
    virtual bool ExecuteOpen(FileDialog& dialog) = 0;
    virtual bool ExecuteSave(FileDialog& dialog) = 0;
    // Runs the message loop until Terminate(); shows the main form first.
    virtual void Run(TFMain& mainForm) = 0;
    virtual void Terminate() = 0;
};

// What start-up needs of the process and the system.
class System {
public:
    enum class Lock { Created, AlreadyExists, Failed };
    virtual ~System() = default;
    // On Failed, `failure` is the whole text of the message that says so: the error number
    // alone on Windows, words on Linux.
    virtual Lock AcquireInstanceLock(std::string& failure) = 0;
    virtual bool CanAccessFolder(const std::string& folder) = 0;  // read and write
    virtual std::string ExePath() = 0;
    // The folder that holds the list when it is not the program's own (an installed
    // program's folder is not the user's to write), made when missing; empty for a portable
    // build, whose list lives beside the program.
    virtual std::string ListFolder() = 0;
    virtual std::vector<std::string> Args() = 0;  // the words after the program's name
    virtual char PathSeparator() = 0;
    [[noreturn]] virtual void Exit(int code) = 0;
};

struct Services {
    Gui& gui;
    Keyboard& keys;
    Pauser& pauser;
    Shell& shell;
    IconSource& icons;
    FileOps& files;
    Autostart& autostart;
    Locale& locale;
    System& system;
    ShortcutBinder* binder = nullptr;  // set where the keys come from bound shortcuts
};

}  // namespace keyvane
