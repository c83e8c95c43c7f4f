#include "store/shortcut_list.h"

#include <algorithm>
#include <ctime>
#include <string_view>
#include <utility>

#include "store/error.h"
#include "store/list_writer.h"
#include "store/listfile.h"

namespace keyvane {

namespace {

// A reason is quoted inside a sentence of ours, which brings its own full stop.
std::string WithoutStop(std::string reason) {
    while (!reason.empty() && reason.back() == '.') reason.pop_back();
    return reason;
}

}  // namespace

ListVersion ListVersion::Of(const std::string& bytes) {
    return {true, bytes.size(), std::hash<std::string_view>{}(bytes)};
}

ShortcutList::ShortcutList(FileOps& files, IconSource& icons, Locale& locale, const std::string& folder, char sep,
                           std::function<void()> loaded)
    : files_(files),
      iconSource_(icons),
      locale_(locale),
      sep_(sep),
      path_(folder + sep + "shortcut.list"),
      loaded_(std::move(loaded)),
      icons_(icons) {}

std::string ShortcutList::Folder() const {
    std::string folder = path_.substr(0, path_.rfind(sep_));
    if (folder.empty() || folder.back() == ':') folder += sep_;  // a root keeps its separator
    return folder;
}

void ShortcutList::Load() {
    if (!files_.FileExists(path_)) return;
    FileFacts facts;
    std::string bytes = ReadListBytes(path_, files_, facts);
    const ListVersion version = ListVersion::Of(bytes);
    LoadRead(std::move(bytes), version);
    CheckRights(facts);
}

ShortcutList::Reloaded ShortcutList::Reload() {
    using Outcome = Reloaded::Outcome;
    if (!files_.FileExists(path_)) return {Outcome::Missing, "", {}};
    std::string bytes;
    FileFacts facts;
    const FileResult read = files_.ReadAll(path_, bytes, facts);
    if (!read.ok) return {Outcome::Failed, read.reason, {}};
    const ListVersion version = ListVersion::Of(bytes);
    Reloaded reloaded{Outcome::Unchanged, "", {}};  // our own save, or a change beside the list
    if (version != version_) {
        try {
            LoadRead(std::move(bytes), version);
            reloaded.outcome = Outcome::Loaded;
        } catch (const Error& e) {
            reloaded = {Outcome::Failed, e.what(), version};
        }
    }
    CheckRights(facts);
    return reloaded;
}

void ShortcutList::RefuseWhileBeingWritten() {
    if (BeingWritten()) {
        throw Error("The list file \"" + path_ +
                    "\" is being written by another program. Nothing was saved; try again when it is done");
    }
}

bool ShortcutList::CatchUp() {
    RefuseWhileBeingWritten();
    const Reloaded reloaded = Reload();
    if (reloaded.outcome == Reloaded::Outcome::Failed)
        throw Error(ChangedOutside(reloaded.error) + ". Nothing was saved");
    return reloaded.outcome == Reloaded::Outcome::Loaded;
}

bool ShortcutList::Change(const std::function<bool()>& apply) {
    // A program that rewrites the list faster than we can write ours is not raced for ever.
    constexpr int kRounds = 5;
    CatchUp();
    for (int round = 1;; ++round) {
        if (!apply()) return false;
        const std::string bytes = ListBytes(table_);
        const std::unique_ptr<TempFile> temp = WriteListTemp(bytes, path_, files_);
        // The write and its flush take long on a slow disk: the list is looked at again just
        // before ours replaces it.
        if (!CatchUp()) {
            const std::string changed = CommitListTemp(*temp, path_);
            version_ = ListVersion::Of(bytes);
            TellAccess(changed);
            return true;
        }
        if (round == kRounds) {
            throw Error("The list file \"" + path_ +
                        "\" keeps being changed by another program. Nothing was saved; try again when it is done");
        }
    }
}

void ShortcutList::Save() {
    Change([] { return true; });
}

namespace {

// The local time as YYYYMMDD-HHMMSS, for names that sort by it.
std::string Timestamp() {
    const std::time_t now = std::time(nullptr);
    char text[32] = "";
    if (const std::tm* local = std::localtime(&now)) std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", local);
    return text;
}

}  // namespace

std::optional<ShortcutList::KeptBroken> ShortcutList::Import(const std::string& file) {
    // What is imported is read, and found to load, before anything changes.
    std::optional<LoadedRows> rows;
    if (files_.FileExists(file)) {
        FileFacts facts;
        rows = ListRows(ReadListBytes(file, files_, facts), locale_);
    }
    const auto replace = [&] {
        if (rows) table_.ReplaceData(*rows);
        Rebuilt();
        return true;
    };
    RefuseWhileBeingWritten();
    const Reloaded onDisk = Reload();  // what the import replaces has been read first
    if (onDisk.outcome != Reloaded::Outcome::Failed) {
        Change(replace);
        return std::nullopt;
    }
    // The list on disk does not load, and the user replaces it on purpose: it is kept beside,
    // under a name that says what it is, as the new list takes its place.
    replace();
    const std::string bytes = ListBytes(table_);
    const std::unique_ptr<TempFile> temp = WriteListTemp(bytes, path_, files_);
    KeptBroken kept{"", WithoutStop(onDisk.error)};
    const FileResult moved = files_.MoveAside(path_, ".broken-" + Timestamp(), kept.path);
    if (!moved.ok) throw Error("Cannot create file \"" + path_ + "\". " + moved.reason);
    const std::string changed = CommitListTemp(*temp, path_);
    version_ = ListVersion::Of(bytes);
    TellAccess(changed);
    return kept;
}

void ShortcutList::Export(const std::string& file) {
    // An export over the list file itself is a save of it. (Windows paths ignore letter case.)
    const bool listFile = sep_ == '\\' ? locale_.Lower(file) == locale_.Lower(path_) : file == path_;
    if (!listFile) return TellAccess(SaveList(table_, file, files_));
    Save();
}

void ShortcutList::WriteRow(int r, const RowTexts& texts) {
    IconList::Detach(table_, r);
    const IconHandle icon = iconSource_.Fetch(texts[col::FileName - 1]);
    icons_.AppendPicture();
    while (icons_.Count() < r) icons_.AppendPicture();
    if (icon != 0) {
        icons_.SetIcon(r - 1, icon);
        icons_.Attach(table_, r - 1, r);
    }
    for (int c = 1; c < col::Count; ++c) table_.Write(c, r, texts[static_cast<size_t>(c - 1)]);
}

void ShortcutList::RemoveRow(int r) {
    // The row goes before its picture, so no cell ever shows a freed picture.
    table_.RemoveRow(r);
    if (table_.RowCount() == 1) table_.AppendRow();
    icons_.RemoveEntry(r - 1);
}

void ShortcutList::FreeIcons() {
    for (int r = 1; r < table_.RowCount(); ++r) IconList::Detach(table_, r);
    icons_.FreeAll();
}

std::vector<std::string> ShortcutList::RowCells(int r) const {
    std::vector<std::string> cells;
    for (int c = 1; c < table_.ColCount(); ++c) cells.emplace_back(table_.Cell(c, r));
    return cells;
}

int ShortcutList::FindRow(const std::vector<std::string>& cells, int hint) const {
    static const std::string kEmpty;
    const size_t count = std::max(static_cast<size_t>(table_.ColCount() - 1), cells.size());
    const auto holds = [&](int r) {
        for (size_t i = 0; i < count; ++i) {
            if (table_.Cell(static_cast<int>(i) + 1, r) != (i < cells.size() ? cells[i] : kEmpty)) return false;
        }
        return true;
    };
    if (hint >= 1 && hint < table_.RowCount() && holds(hint)) return hint;
    int found = 0;
    for (int r = 1; r < table_.RowCount(); ++r) {
        if (!holds(r)) continue;
        if (found != 0) return 0;
        found = r;
    }
    return found;
}

std::string ShortcutList::ChangedOutside(const std::string& reason) const {
    return "The list file \"" + path_ + "\" was changed outside Keyvane and cannot be loaded: " + WithoutStop(reason);
}

void ShortcutList::CheckRights(const FileFacts& facts) {
    if (checked_) checked_(files_.OthersWhoMayChange(path_, facts));
}

void ShortcutList::TellAccess(const std::string& changed) const {
    if (!changed.empty() && accessTold_) accessTold_(changed);
}

void ShortcutList::LoadRead(std::string bytes, const ListVersion& version) {
    LoadListBytes(table_, std::move(bytes), locale_);
    Rebuilt();
    version_ = version;
}

// After rows were loaded into the table: every row gets a fresh picture, and the owner hears.
void ShortcutList::Rebuilt() {
    icons_.Rebuild(table_);
    if (loaded_) loaded_();
}

}  // namespace keyvane
