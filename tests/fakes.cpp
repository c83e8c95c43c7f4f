/*
 * Test doubles for the services the core runs on: a throwaway folder, symbolic links that also
 * work under Wine, a read guarded by a watchdog, and fakes that record calls and answer as
 * scripted. FaultyFileOps passes each call to the host's real file operations and wraps every
 * temporary file it creates in FaultyTempFile, which fails at one chosen save step. FakeAutostart
 * hands out keys that write into its own map and count themselves while alive. FakeGui records
 * boxes, modal forms and file dialogs, and answers from queues that each call consumes front
 * first.
 */
#include "fakes.h"

#ifdef _WIN32
#include "platform/win32/win.h"
#endif

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <random>
#include <sstream>

namespace keyvane::test {

TempDir::TempDir() {
    std::random_device rd;
    // Two draws of the random device go into the name, so that tests running side by side get
    // separate folders.
    dir_ = std::filesystem::temp_directory_path() / ("keyvane-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // Owner rights are added back to the folder itself before removal; errors land in ec, so the
    // destructor never throws.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
}

std::string TempDir::Path(const std::string& name) const {
    std::string folder = dir_.string();
    // An empty name gives the folder itself, as Path() does with its default argument.
    return name.empty() ? folder : folder + kSep + name;
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary and is closed at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
}

std::string TempDir::Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> TempDir::Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    return names;
}

#ifdef _WIN32
namespace {

std::wstring Wide(const std::string& s) { return std::filesystem::path(s).wstring(); }

// The host's name of a Windows path, from Wine.
std::string UnixName(const std::wstring& path) {
    using Fn = char*(CDECL*)(LPCWSTR);
    // The function is looked up at run time; on Windows proper it is absent and the result is an
    // empty string.
    const auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    char* name = fn != nullptr ? fn(path.c_str()) : nullptr;
    if (name == nullptr) return {};
    std::string out(name);
    // The returned name is freed on the process heap once it has been copied.
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

}  // namespace

bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll"), "wine_get_version") != nullptr; }

bool MakeLink(const std::string& target, const std::string& link) {
    constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    const std::wstring wlink = Wide(link);
    if (CreateSymbolicLinkW(wlink.c_str(), Wide(target).c_str(), kUnprivileged) &&
        GetFileAttributesW(wlink.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    if (!UnderWine()) return false;
    // Wine makes no Windows links: the host's ln makes one, which Wine follows.
    std::wstring to = Wide(target);
    // Only a path with a drive letter, such as C:\t\a.list, is turned into the host's name; a
    // relative target such as other.list is kept as given and only has its backslashes turned into
    // slashes.
    const std::string unixTarget = to.size() > 1 && to[1] == L':' ? UnixName(to) : std::string(target);
    std::string unixTo = unixTarget;
    for (char& c : unixTo) c = c == '\\' ? '/' : c;
    // The folder is converted through Wine and the file name is appended: link C:\t\shortcut.list
    // becomes the host's name for C:\t, then /shortcut.list.
    const std::string folder = UnixName(Wide(link.substr(0, link.find_last_of('\\'))));
    const std::string unixLink = folder + "/" + link.substr(link.find_last_of('\\') + 1);
    std::wstring cmd = Wide("/bin/ln -s \"" + unixTo + "\" \"" + unixLink + "\"");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(L"Z:\\bin\\ln", cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // Wine tells the end of a host program before it is done: the link is waited for.
    for (int i = 0; i < 300; ++i) {
        if (GetFileAttributesW(wlink.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(100);
    }
    return false;
}

bool IsLink(const std::string& path) {
    const std::wstring wide = Wide(path);
    const DWORD attrs = GetFileAttributesW(wide.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
    // A link that is not a reparse point is found by opening it with its target followed and
    // comparing the file name at the end of the final path.
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    wchar_t resolved[1024];
    const DWORD n = GetFinalPathNameByHandleW(h, resolved, 1024, 0);
    CloseHandle(h);
    const std::wstring name = wide.substr(wide.find_last_of(L'\\') + 1);
    // When the resolved path does not fit in the buffer, got stays empty and the answer is false.
    const std::wstring got(resolved, n < 1024 ? n : 0);
    // Names are compared without regard to case: C:\d\a.list resolving to C:\d\b.list is a link,
    // while a resolution to C:\d\A.LIST is not.
    return !got.empty() && _wcsicmp(got.substr(got.find_last_of(L'\\') + 1).c_str(), name.c_str()) != 0;
}
#else
bool UnderWine() { return false; }

bool MakeLink(const std::string& target, const std::string& link) {
    std::error_code ec;
    // Any error, including a link already at that path, gives false.
    std::filesystem::create_symlink(target, link, ec);
    return !ec;
}

// is_symlink looks at the link itself, not at what it leads to.
bool IsLink(const std::string& path) { return std::filesystem::is_symlink(path); }
#endif

FileResult ReadOrRelease(FileOps& files, const std::string& path, const std::function<void()>& release) {
    std::atomic<bool> done = false;
    std::thread watchdog([&] {
        // Checks done every 50 ms, 100 times, so release runs only when the read is still going
        // after about five seconds.
        for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done) release();
    });
    std::string bytes;
    FileFacts facts;
    const FileResult read = files.ReadAll(path, bytes, facts);
    done = true;
    // The watchdog holds done and release by reference, so it is joined before they go out of
    // scope.
    watchdog.join();
    return read;
}

IconHandle FakeIcons::Fetch(const std::string& file) {
    // Every call is counted, including those that return no handle.
    ++fetches;
    std::error_code ec;
    // Handle 0 means no icon; handles start at 1, so no real handle is ever 0.
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return 0;
    const IconHandle h = next_++;
    live.insert(h);
    fileOf[h] = file;
    return h;
}

void FakeIcons::Release(IconHandle icon) {
    // Releasing a handle that is not live throws; fileOf keeps its entry after release.
    if (live.erase(icon) == 0) throw std::logic_error("icon released twice or never fetched");
}

namespace {

FileResult Injected() { return FileResult::Fail("Injected fault."); }

// The host's temporary file, failing at the step it is told.
class FaultyTempFile : public TempFile {
public:
    FaultyTempFile(std::unique_ptr<TempFile> host, FaultyFileOps::Step failAt, std::function<void()> afterWrite,
                   std::string accessChanged)
        : host_(std::move(host)),
          failAt_(failAt),
          afterWrite_(std::move(afterWrite)),
          accessChanged_(std::move(accessChanged)) {}
    FileResult Write(const std::string& bytes) override {
        if (failAt_ != FaultyFileOps::Step::Write) return host_->Write(bytes);
        // Half the bytes really reach the host's file before the fault: 11 bytes write 5.
        host_->Write(bytes.substr(0, bytes.size() / 2));  // a write that stops part-way
        return Injected();
    }
    FileResult Flush() override { return failAt_ == FaultyFileOps::Step::Flush ? Injected() : host_->Flush(); }
    FileResult Close() override {
        // The host file is closed before a Close fault is reported, and afterWrite runs only after
        // a clean close.
        const FileResult r = host_->Close();
        if (failAt_ == FaultyFileOps::Step::Close) return Injected();
        if (r.ok && afterWrite_) afterWrite_();
        return r;
    }
    FileResult Commit() override { return failAt_ == FaultyFileOps::Step::Commit ? Injected() : host_->Commit(); }
    std::string AccessChanged() const override {
        return accessChanged_.empty() ? host_->AccessChanged() : accessChanged_;
    }

private:
    std::unique_ptr<TempFile> host_;
    FaultyFileOps::Step failAt_;
    std::function<void()> afterWrite_;
    std::string accessChanged_;
};

class FakeAutostartKey : public AutostartKey {
public:
    explicit FakeAutostartKey(FakeAutostart& store) : store_(store) { ++store_.openKeys; }
    // openKeys falls back as each key is dropped, so a test can check that none are left open.
    ~FakeAutostartKey() override { --store_.openKeys; }
    bool ValueExists(const std::string& name) override { return store_.values.count(name) != 0; }
    FileResult WriteRunEntry(const std::string& name, const std::string& exe) override {
        // A refused write leaves values untouched; writing an existing name replaces its exe path.
        if (!store_.canWrite) return FileResult::Fail(store_.refusal);
        store_.values[name] = exe;
        return FileResult::Ok();
    }
    void DeleteValue(const std::string& name) override { store_.values.erase(name); }

private:
    FakeAutostart& store_;
};

}  // namespace

FileResult FaultyFileOps::CreateTemp(const std::string& target, std::unique_ptr<TempFile>& file) {
    // The caller holds no file after any failure.
    file.reset();
    if (failAt == Step::CreateTemp) return Injected();
    std::unique_ptr<TempFile> host;
    const FileResult r = host_.CreateTemp(target, host);
    // failAt, afterWrite and accessChanged are copied now, so later changes affect only files
    // created afterwards.
    if (r.ok) file = std::make_unique<FaultyTempFile>(std::move(host), failAt, afterWrite, accessChanged);
    return r;
}

std::unique_ptr<AutostartKey> FakeAutostart::Open() {
    if (!canOpen) return nullptr;
    return std::make_unique<FakeAutostartKey>(*this);
}

int FakeGui::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    boxes.push_back({text, caption, flags});
    // The box is recorded and onBox has run before an answer is chosen.
    if (onBox) onBox(boxes.back());
    if (!answers.empty()) {
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    // With no scripted answers left, the masked flags equal to mb::YesNo give IdYes and anything
    // else gives IdOk.
    return (flags & 0xF) == mb::YesNo ? mb::IdYes : mb::IdOk;
}

void FakeGui::ShowModal(ModalForm& form) {
    modals.push_back(&form);
    const auto it = modalScript.find(&form);
    // The script runs inside this call, standing in for the form's modal loop.
    if (it != modalScript.end() && it->second) it->second();
}

bool FakeGui::Answer(FileDialog& dialog, std::vector<std::string>& answers) {
    dialogs.push_back(&dialog);
    // The dialog is recorded even when no answer is left; a cancel leaves FileName unchanged.
    if (answers.empty()) return false;
    const std::string path = answers.front();
    answers.erase(answers.begin());
    if (path.empty()) return false;
    dialog.FileName = path;
    return true;
}

}  // namespace keyvane::test
