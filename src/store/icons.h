#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/services.h"

namespace keyvane {

class ShortcutTable;

// One entry of the icon list: holds nothing or one icon, which it owns.
class Picture {
public:
    explicit Picture(IconSource& source) : source_(source) {}
    ~Picture() { SetIcon(0); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    IconHandle Icon() const { return icon_; }
    // Takes ownership of `icon`; releases the icon held before.
    void SetIcon(IconHandle icon);

private:
    IconSource& source_;
    IconHandle icon_ = 0;
};

// Entry r - 1 belongs to data row r. The list may hold spare entries at its end.
class IconList {
public:
    explicit IconList(IconSource& source) : source_(source) {}

    int Count() const { return static_cast<int>(pictures_.size()); }
    Picture& At(int i) { return *pictures_.at(static_cast<size_t>(i)); }

    void AppendPicture();
    void SetIcon(int entry, IconHandle icon) { At(entry).SetIcon(icon); }
    void Attach(ShortcutTable& table, int entry, int row);
    static void Detach(ShortcutTable& table, int row);
    // Frees the picture; the caller has already taken it out of the table.
    void RemoveEntry(int i);
    void FreeAll() { pictures_.clear(); }

    // Frees every picture, then gives every data row a fresh one from its file name.
    void Rebuild(ShortcutTable& table);

private:
    IconSource& source_;
    std::vector<std::unique_ptr<Picture>> pictures_;  // stable addresses: cells point at them
};

}  // namespace keyvane
