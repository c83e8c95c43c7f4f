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
}  // namespace

FileResult FaultyFileOps::CreateTemp(const std::string& target, std::string& temp) {
    return failAt == Step::CreateTemp ? Injected() : host_.CreateTemp(target, temp);
}
FileResult FaultyFileOps::Write(const std::string& bytes) {
    if (failAt == Step::Write) {
        host_.Write(bytes.substr(0, bytes.size() / 2));  // a write that stops part-way
        return Injected();
    }
    return host_.Write(bytes);
}
FileResult FaultyFileOps::Flush() { return failAt == Step::Flush ? Injected() : host_.Flush(); }
FileResult FaultyFileOps::CloseTemp() {
    const FileResult r = host_.CloseTemp();
    return failAt == Step::CloseTemp ? Injected() : r;
}
FileResult FaultyFileOps::Replace(const std::string& temp, const std::string& target) {
    return failAt == Step::Replace ? Injected() : host_.Replace(temp, target);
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
