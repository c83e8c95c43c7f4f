/*
 * Keeps one Picture per data row, and each Picture owns a fetched icon. The icon is released
 * through the icon source when it is replaced or the Picture is destroyed. Table cells point at
 * these pictures, so rows are detached before pictures are freed.
 */
#include "store/icons.h"

#include "store/table.h"

namespace keyvane {

void Picture::SetIcon(IconHandle icon) {
    if (icon_ != 0) source_.Release(icon_);
    icon_ = icon;
}

void IconList::AppendPicture() { pictures_.push_back(std::make_unique<Picture>(source_)); }

void IconList::Attach(ShortcutTable& table, int entry, int row) { table.SetPicture(row, &At(entry)); }

void IconList::Detach(ShortcutTable& table, int row) { table.SetPicture(row, nullptr); }

void IconList::RemoveEntry(int i) {
    if (i < 0 || i >= Count()) return;
    pictures_.erase(pictures_.begin() + i);
}

void IconList::Rebuild(ShortcutTable& table) {
    // Detaching first leaves no cell pointing at a freed picture.
    for (int r = 1; r < table.RowCount(); ++r) Detach(table, r);
    FreeAll();
    for (int r = 1; r < table.RowCount(); ++r) {
        const IconHandle icon = source_.Fetch(std::string(table.Cell(col::FileName, r)));
        AppendPicture();
        SetIcon(r - 1, icon);
        Attach(table, r - 1, r);
    }
}

}  // namespace keyvane
