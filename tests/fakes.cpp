#include "fakes.h"

#include <fstream>
#include <random>
#include <sstream>

namespace keyvane::test {

TempDir::TempDir() {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("keyvane-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
}

std::string TempDir::Path(const std::string& name) const {
    std::string folder = dir_.string();
    return name.empty() ? folder : folder + kSep + name;
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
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

IconHandle FakeIcons::Fetch(const std::string& file) {
    ++fetches;
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return 0;
    const IconHandle h = next_++;
    live.insert(h);
    fileOf[h] = file;
    return h;
}

void FakeIcons::Release(IconHandle icon) {
    if (live.erase(icon) == 0) throw std::logic_error("icon released twice or never fetched");
}

namespace {

FileResult Injected() { return FileResult::Fail("Injected fault."); }

// The host's temporary file, failing at the step it is told.
class FaultyTempFile : public TempFile {
public:
    FaultyTempFile(std::unique_ptr<TempFile> host, FaultyFileOps::Step failAt)
        : host_(std::move(host)), failAt_(failAt) {}
    FileResult Write(const std::string& bytes) override {
        if (failAt_ != FaultyFileOps::Step::Write) return host_->Write(bytes);
        host_->Write(bytes.substr(0, bytes.size() / 2));  // a write that stops part-way
        return Injected();
    }
    FileResult Flush() override { return failAt_ == FaultyFileOps::Step::Flush ? Injected() : host_->Flush(); }
    FileResult Close() override {
        const FileResult r = host_->Close();
        return failAt_ == FaultyFileOps::Step::Close ? Injected() : r;
    }
    FileResult Commit() override { return failAt_ == FaultyFileOps::Step::Commit ? Injected() : host_->Commit(); }

private:
    std::unique_ptr<TempFile> host_;
    FaultyFileOps::Step failAt_;
};

class FakeAutostartKey : public AutostartKey {
public:
    explicit FakeAutostartKey(FakeAutostart& store) : store_(store) { ++store_.openKeys; }
    ~FakeAutostartKey() override { --store_.openKeys; }
    bool ValueExists(const std::string& name) override { return store_.values.count(name) != 0; }
    FileResult WriteRunEntry(const std::string& name, const std::string& exe) override {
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
    file.reset();
    if (failAt == Step::CreateTemp) return Injected();
    std::unique_ptr<TempFile> host;
    const FileResult r = host_.CreateTemp(target, host);
    if (r.ok) file = std::make_unique<FaultyTempFile>(std::move(host), failAt);
    return r;
}

std::unique_ptr<AutostartKey> FakeAutostart::Open() {
    if (!canOpen) return nullptr;
    return std::make_unique<FakeAutostartKey>(*this);
}

int FakeGui::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    boxes.push_back({text, caption, flags});
    if (onBox) onBox(boxes.back());
    if (!answers.empty()) {
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    return (flags & 0xF) == mb::YesNo ? mb::IdYes : mb::IdOk;
}

void FakeGui::ShowModal(ModalForm& form) {
    modals.push_back(&form);
    const auto it = modalScript.find(&form);
    if (it != modalScript.end() && it->second) it->second();
}

bool FakeGui::Answer(FileDialog& dialog, std::vector<std::string>& answers) {
    dialogs.push_back(&dialog);
    if (answers.empty()) return false;
    const std::string path = answers.front();
    answers.erase(answers.begin());
    if (path.empty()) return false;
    dialog.FileName = path;
    return true;
}

}  // namespace keyvane::test
