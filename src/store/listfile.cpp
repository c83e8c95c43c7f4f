#include "store/listfile.h"

#include "store/csv.h"
#include "store/decode.h"
#include "store/error.h"
#include "store/table.h"

namespace keyvane {

std::string ListBytes(const ShortcutTable& table) {
    std::string out = "\xEF\xBB\xBF";
    out.reserve(static_cast<size_t>(table.RowCount()) * 160);
    for (int r = 1; r < table.RowCount(); ++r) {
        for (int c = 0; c < table.ColCount(); ++c) {
            if (c > 0) out += ',';
            AppendField(out, table.Cell(c, r));
        }
        out += "\r\n";
    }
    return out;
}

void SaveList(const ShortcutTable& table, const std::string& path, FileOps& files) {
    const std::string bytes = ListBytes(table);
    std::unique_ptr<TempFile> temp;
    FileResult res = files.CreateTemp(path, temp);
    if (!res.ok) throw Error("Cannot create file \"" + path + "\". " + res.reason);
    // On any failure below, dropping `temp` closes and removes it; the list is untouched.
    if (!(res = temp->Write(bytes)).ok || !(res = temp->Flush()).ok || !(res = temp->Close()).ok) {
        throw Error("Cannot write file \"" + path + "\". " + res.reason);
    }
    if (!(res = temp->Commit()).ok) throw Error("Cannot create file \"" + path + "\". " + res.reason);
}

void LoadList(ShortcutTable& table, const std::string& path, FileOps& files, Locale& locale) {
    std::string bytes;
    const FileResult res = files.ReadAll(path, bytes);
    if (!res.ok) throw Error("Cannot open file \"" + path + "\". " + res.reason);
    if (bytes.empty()) return;

    // A list in UTF-8 with its mark is already its text: it is read where it lies.
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    const std::string_view view(bytes);
    LoadedRows rows = view.starts_with(kUtf8Mark) && IsValidUtf8(view.substr(kUtf8Mark.size()))
                          ? ReadRows(std::move(bytes), kUtf8Mark.size())
                          : ReadRows(DecodeListBytes(bytes, locale), 0);
    if (rows.rowSizes.empty()) throw Error("File is empty");
    table.ReplaceData(std::move(rows));
}

}  // namespace keyvane
