// Costs of the core: the hotkey walk of one tick, the key reads it makes, building the main
// window from a list, and loading and saving a list beside the floor of the same disk work.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/linux/files.h"
#include "store/decode.h"
#include "store/list_writer.h"
#include "store/listfile.h"
#include "store/table.h"
#include "store/text.h"
#include "ui/context.h"
#include "ui/main.h"
#include "watcher/watch.h"

namespace keyvane {
namespace {

// Every key reads as up, and each read is counted so the walk can report how many key reads one
// tick makes.
class NoKeys : public KeyboardState {
public:
    long reads = 0;
    bool IsDown(int) override {
        ++reads;
        return false;
    }
};
class NoPause : public Pauser {
public:
    void Sleep(int) override {}
};
class NoShell : public Shell {
public:
    void Open(const std::string&, const std::string&, int) override {}
};
// One handle per fetch, as a shell that caches by file kind would give.
class CountingIcons : public IconSource {
public:
    // Handles start at 1 and each Fetch returns a new one; Release does nothing, so no handle is
    // ever given out twice.
    IconHandle next = 1;
    IconHandle Fetch(const std::string&) override { return next++; }
    void Release(IconHandle) override {}
};

// N rows as the editor writes them, with keys spread over the 48 names.
ShortcutTable MakeTable(int n) {
    ShortcutTable t;
    // Rows 1 to n are filled and row 0 is left unwritten, so the table holds n + 1 rows.
    t.SetRowCount(n + 1);
    const std::string keys = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string s(kCenterSuffix);
    for (int r = 1; r <= n; ++r) {
        // Every fourth row takes a function key, the others a character picked by r modulo 36: r =
        // 8 gives F9, r = 5 gives "5", r = 13 gives "D".
        const std::string key = r % 4 == 0 ? "F" + std::to_string(1 + r % 12) : std::string(1, keys[r % keys.size()]);
        // Shift is on for odd rows, Ctrl for multiples of 3 and Alt for multiples of 5, so r = 15
        // has all three; Win is never set.
        const bool shift = r % 2, ctrl = r % 3 == 0, alt = r % 5 == 0;
        // The brace list is in the order shift, alt, ctrl, win, which differs from the order the
        // flags are declared above.
        t.Write(col::Shortcut, r, ShortcutText({shift, alt, ctrl, false}, key));
        t.Write(col::Name, r, "Shortcut number " + std::to_string(r) + s);
        // Only 50 distinct file names, so many rows share one path.
        t.Write(col::FileName, r, "/usr/local/bin/tool" + std::to_string(r % 50));
        // Two rows in three have no parameters; the third has a quoted value with blanks, so
        // quoting is exercised.
        t.Write(col::Params, r, r % 3 ? "" : "--flag \"value with blanks\"");
        t.Write(col::Startup, r, "Normal" + s);
        t.Write(col::Shift, r, shift ? "1" : "0");
        t.Write(col::Alt, r, alt ? "1" : "0");
        t.Write(col::Ctrl, r, ctrl ? "1" : "0");
        t.Write(col::Win, r, "0");
        t.Write(col::Key, r, key);
    }
    return t;
}

void BM_HotkeyWalk(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const ShortcutTable t = MakeTable(n);
    NoKeys keys;
    NoPause pause;
    NoShell shell;
    // Each iteration is one walk over the same unchanging table with no key down, so every row is
    // checked and none fires.
    for (auto _ : state) HotkeyWatch(t, keys, pause, shell, ".");
    // The value is iterations times rows; as an inverted rate the library turns it into elapsed
    // time per row.
    state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(state.iterations()) * n,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Reads counted over all iterations, averaged to the reads made by one walk.
    state.counters["key_reads_per_tick"] = static_cast<double>(keys.reads) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HotkeyWalk)->Arg(100)->Arg(1000)->Arg(10000);

std::string TempPath(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

// The main window built from a list of N rows (load, then an icon for every row).
void BM_BuildMainWindow(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // One fixed folder serves every argument, so each run starts by clearing the list file it
    // left.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "keyvane-bench-start";
    std::filesystem::create_directories(dir);
    PosixFileOps files;
    const std::string list = (dir / "shortcut.list").string();
    // Removing first means Arg(0) builds the window with no list file at all, since nothing is
    // saved then.
    std::filesystem::remove(list);
    if (n > 0) SaveList(MakeTable(n), list, files);
    NoKeys keys;
    NoPause pause;
    NoShell shell;
    CountingIcons icons;
    FixedLocale locale;
    // Every dialog reports that it was not carried out, and MessageBox answers 1, so building the
    // window never waits on the user.
    struct NoGui : Gui {
        int MessageBox(const std::string&, const std::string&, unsigned) override { return 1; }
        void ShowModal(ModalForm&) override {}
        void CloseForm(ModalForm&) override {}
        void Show(TFMain&) override {}
        void Hide(TFMain&) override {}
        void ShowBalloon(const std::string&, const std::string&, int) override {}
        bool ExecuteOpen(FileDialog&) override { return false; }
        bool ExecuteSave(FileDialog&) override { return false; }
        void Run(TFMain&) override {}
        void Terminate() override {}
    } gui;
    struct NoAutostart : Autostart {
        std::unique_ptr<AutostartKey> Open() override { return nullptr; }
    } autostart;
    struct NoSystem : System {
        // Every request for the instance lock gets Lock::Created.
        Lock AcquireInstanceLock(std::string&) override { return Lock::Created; }
        bool CanAccessFolder(const std::string&) override { return true; }
        std::string ExePath() override { return ""; }
        std::string ListFolder() override { return ""; }
        std::vector<std::string> Args() override { return {}; }
        char PathSeparator() override { return '/'; }
        // Exit ends the process for real, as the [[noreturn]] declaration requires.
        [[noreturn]] void Exit(int code) override { std::exit(code); }
    } system;
    Keyboard keyboard{keys};
    Services svc{gui, keyboard, pause, shell, icons, files, autostart, locale, system};
    // ctx holds svc, so svc and everything it refers to must outlive the loop.
    Context ctx{svc, AppInfo{"", dir.string(), "keyvane", {"/auto"}, '/'}};
    for (auto _ : state) {
        // Each iteration builds and destroys a whole window, so the time includes the teardown.
        TFMain main(ctx);
        // Using the row count keeps the build from being optimised away.
        benchmark::DoNotOptimize(main.SG1.Table.RowCount());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BuildMainWindow)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

constexpr int kListRows = 10000;

void BM_LoadList(benchmark::State& state) {
    PosixFileOps files;
    FixedLocale locale;
    const std::string path = TempPath("keyvane-bench-load.list");
    // The file is written once before timing; each iteration reads and decodes the same bytes into
    // a fresh table.
    SaveList(MakeTable(kListRows), path, files);
    for (auto _ : state) {
        ShortcutTable t;
        FileFacts facts;
        LoadListBytes(t, ReadListBytes(path, files, facts), locale);
        benchmark::DoNotOptimize(t.RowCount());
    }
    // Bytes processed as iterations times the file size, so the library reports throughput beside
    // the time.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadList)->Unit(benchmark::kMillisecond);

// The floor of a load: read the same bytes and split them into lines.
void BM_LoadFloor_ReadAndSplitLines(benchmark::State& state) {
    PosixFileOps files;
    const std::string path = TempPath("keyvane-bench-floor.list");
    SaveList(MakeTable(kListRows), path, files);
    for (auto _ : state) {
        std::string bytes;
        FileFacts facts;
        files.ReadAll(path, bytes, facts);
        size_t lines = 0;
        // memchr finds each '\n' and ++p steps past it, until none remain; a last line without a
        // newline is not counted.
        for (const char *p = bytes.data(), *end = p + bytes.size();
             (p = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadFloor_ReadAndSplitLines)->Unit(benchmark::kMillisecond);

void BM_SaveList(benchmark::State& state) {
    PosixFileOps files;
    const ShortcutTable t = MakeTable(kListRows);
    const std::string path = TempPath("keyvane-bench-save.list");
    // Each iteration writes over the same path, so the file size read afterwards is that of the
    // last save.
    for (auto _ : state) SaveList(t, path, files);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveList)->Unit(benchmark::kMillisecond);

// The floor of a save: write the same bytes durably and put them in place.
void BM_SaveFloor_WriteSyncRename(benchmark::State& state) {
    // The bytes are encoded once, outside the loop, so only the disk work is timed.
    const std::string bytes = ListBytes(MakeTable(kListRows));
    const std::string path = TempPath("keyvane-bench-savefloor.list");
    const std::string temp = path + ".tmp";
    for (auto _ : state) {
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
        // The data is synced before the rename, so the path only ever holds complete bytes.
        fsync(fd);
        close(fd);
        std::rename(temp.c_str(), path.c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    // After the rename no temporary file is left, so only the target needs removing.
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveFloor_WriteSyncRename)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace keyvane

BENCHMARK_MAIN();
