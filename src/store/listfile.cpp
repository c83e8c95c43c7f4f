/*
 * Connects the list format to files. Saving builds the bytes, writes them to a temporary file
 * beside the list, then commits that file in the list's place. Loading reads the whole file, turns
 * its bytes into rows and hands them to the table. Each failure is raised as Error carrying the
 * path and the file layer's reason.
 */
#include "store/listfile.h"

#include "store/decode.h"
#include "store/error.h"
#include "store/list_reader.h"
#include "store/list_writer.h"

namespace keyvane {

std::string SaveList(const ShortcutTable& table, const std::string& path, FileOps& files) {
    // The commit runs only after WriteListTemp has written, flushed and closed the temporary file.
    // If it throws, nothing is committed.
    return CommitListTemp(*WriteListTemp(ListBytes(table), path, files), path);
}

std::unique_ptr<TempFile> WriteListTemp(const std::string& bytes, const std::string& path, FileOps& files) {
    std::unique_ptr<TempFile> temp;
    FileResult res = files.CreateTemp(path, temp);
    if (!res.ok) throw Error("Cannot create file \"" + path + "\". " + res.reason);
    // On any failure below, dropping `temp` closes and removes it; the list is untouched.
    if (!(res = temp->Write(bytes)).ok || !(res = temp->Flush()).ok || !(res = temp->Close()).ok) {
        throw Error("Cannot write file \"" + path + "\". " + res.reason);
    }
    return temp;
}

std::string CommitListTemp(TempFile& temp, const std::string& path) {
    const FileResult res = temp.Commit();
    if (!res.ok) throw Error("Cannot create file \"" + path + "\". " + res.reason);
    return temp.AccessChanged();
}

std::string ReadListBytes(const std::string& path, FileOps& files, FileFacts& facts) {
    std::string bytes;
    const FileResult res = files.ReadAll(path, bytes, facts);
    if (!res.ok) throw Error("Cannot open file \"" + path + "\". " + res.reason);
    return bytes;
}

std::optional<LoadedRows> ListRows(std::string bytes, Locale& locale) {
    // Zero bytes give no rows rather than an error, so LoadListBytes leaves the table unchanged.
    if (bytes.empty()) return std::nullopt;
    // A list in UTF-8 with its mark is already its text: it is read where it lies.
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    const std::string_view view(bytes);
    // Marked bytes whose rest is valid UTF-8 are moved to ReadRows unchanged, with reading
    // starting after the 3-byte mark. Any other bytes are first decoded with the locale and read
    // from byte 0.
    LoadedRows rows = view.starts_with(kUtf8Mark) && IsValidUtf8(view.substr(kUtf8Mark.size()))
                          ? ReadRows(std::move(bytes), kUtf8Mark.size())
                          : ReadRows(DecodeListBytes(bytes, locale), 0);
    // Bytes that are not empty but yield no row are an error, not an empty list.
    if (rows.rowSizes.empty()) throw Error("File is empty");
    return rows;
}

void LoadListBytes(ShortcutTable& table, std::string bytes, Locale& locale) {
    // ReplaceData runs only when rows came back. A throw from ListRows propagates before the table
    // is touched.
    if (std::optional<LoadedRows> rows = ListRows(std::move(bytes), locale)) table.ReplaceData(std::move(*rows));
}

}  // namespace keyvane
