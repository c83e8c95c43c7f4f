// The keeper of the shortcut list: the table, its icons and the file they are kept in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"
#include "store/icons.h"
#include "store/table.h"

namespace keyvane {

// A version of the list file: its size and a digest of its bytes. Kept instead of the bytes,
// which can be large; a collision of both within one run is not a practical concern.
struct ListVersion {
    bool known = false;  // false: no file was read or written yet
    std::size_t size = 0;
    std::uint64_t digest = 0;
    static ListVersion Of(const std::string& bytes);
    bool operator==(const ListVersion&) const = default;
};

// Owns the shortcut table, the icon list, the list path and the version of the list file
// that the table holds, so that a change another program makes to the file is loaded rather
// than written over. Every change of the table that the program saves goes through here.
class ShortcutList {
public:
    // The list is `folder` + `sep` + "shortcut.list". `loaded` runs after every load of rows
    // into the table (with the icons rebuilt), so that the owner can keep its selection on
    // a row that exists.
    ShortcutList(FileOps& files, IconSource& icons, Locale& locale, const std::string& folder, char sep,
                 std::function<void()> loaded);

    ShortcutTable& Table() { return table_; }
    const ShortcutTable& Table() const { return table_; }
    IconList& Icons() { return icons_; }
    const std::string& Path() const { return path_; }
    // The folder that holds the list file, which the views watch; a root keeps its separator.
    std::string Folder() const;

    // At start: loads the list file if there is one. Raises Error.
    void Load();

    // What Reload found.
    struct Reloaded {
        enum class Outcome {
            Missing,    // no list file: the table stays as it is
            Unchanged,  // the version the table holds
            Loaded,     // another version, now in the table
            Failed,     // another version, or an unreadable file, that did not load
        };
        Outcome outcome;
        std::string error;    // Failed: the reason
        ListVersion version;  // Failed: the version that did not load; unknown when unreadable
    };
    // After the file changed outside: loads it when it is not the version the table holds.
    // Failures are returned, not raised; the table then stays as it was.
    Reloaded Reload();
    // Whether another program holds the list file open for writing, where the system tells.
    bool BeingWritten() { return files_.BeingWritten(path_); }

    // Before a change of the table is saved: makes sure that the table holds the version of
    // the list file that is on disk, loading it again when another program changed it; tells
    // whether it did. Raises Error, and so keeps the save from writing, when the file is being
    // written or cannot be loaded.
    bool CatchUp();
    // Makes a change of the table and saves it: catches up first, then `apply` changes the
    // table, and the new file is written. When another program wrote the list meanwhile, what
    // it wrote is loaded and `apply` runs again on it before anything replaces the list.
    // `apply` returns false when its change no longer applies (and has said so); nothing is
    // written then. Tells whether the change was saved. Raises Error.
    bool Change(const std::function<bool()>& apply);
    // Saves the table as it is, caught up with the file on disk. Raises Error.
    void Save();
    // A list file that did not load and that an import replaced: where it was kept, and why
    // it did not load.
    struct KeptBroken {
        std::string path, reason;
    };
    // Replaces the rows with those of `file` (when it exists) and saves. A list on disk that
    // does not load is kept beside it, renamed, rather than refusing the import.
    std::optional<KeptBroken> Import(const std::string& file);
    // Writes the table to `file`; a file that is the list itself is caught up and saved.
    void Export(const std::string& file);
    // Who else may change the list is checked after every read of the list file, and told
    // to `checked`; without it, nothing is checked.
    void OnRightsChecked(std::function<void(const std::vector<RightsFinding>&)> checked) {
        checked_ = std::move(checked);
    }
    // A save, import or export whose new file changed someone's access to it (an owner or a
    // group it could not keep) tells `told` whose.
    void OnAccessChanged(std::function<void(const std::string& message)> told) { accessTold_ = std::move(told); }

    // The text cells that the editor writes: columns 1 to 10.
    using RowTexts = std::array<std::string, col::Count - 1>;
    // Writes row r's text cells and gives it the icon of its file. The icon list grows by one
    // picture on every write, so that the entry of a row just appended exists; a write to a
    // row that had its entry leaves the new one as a spare at the end.
    void WriteRow(int r, const RowTexts& texts);
    // Removes data row r and its picture; the last shortcut leaves the empty row.
    void RemoveRow(int r);
    // Frees every picture, when the window that shows them goes.
    void FreeIcons();

    // The text cells of row r, by which the row is found again after a reload.
    std::vector<std::string> RowCells(int r) const;
    // The row that holds `cells`: `hint` when it still does, else the only row that does;
    // 0 when none does or several do.
    int FindRow(const std::vector<std::string>& cells, int hint) const;

    // The start of a message about a list file that changed and cannot be loaded, ending in
    // `reason` without its full stop.
    std::string ChangedOutside(const std::string& reason) const;

private:
    // Loads bytes read from the list path, which are `version`. Raises Error.
    void LoadRead(std::string bytes, const ListVersion& version);
    void Rebuilt();
    // After a read of the list file, and after what was read is loaded (so that a box about
    // the rights never stands between the read and the load): who else may change it.
    void CheckRights(const FileFacts& facts);
    void RefuseWhileBeingWritten();
    void TellAccess(const std::string& changed) const;

    FileOps& files_;
    IconSource& iconSource_;
    Locale& locale_;
    char sep_;
    std::string path_;
    std::function<void()> loaded_;
    ShortcutTable table_;
    IconList icons_;
    ListVersion version_;  // the version last read from or written to the list path
    std::function<void(const std::vector<RightsFinding>&)> checked_;
    std::function<void(const std::string&)> accessTold_;
};

}  // namespace keyvane
