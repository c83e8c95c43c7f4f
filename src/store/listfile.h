// The list file on disk: a table saved to it and loaded from it, in the list format
// (list_writer.h writes it, list_reader.h reads it).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/services.h"
#include "store/table.h"

namespace keyvane {

// Writes every data row in the list format (UTF-8 with mark, comma-separated, CR LF). The
// new file is written beside the old one and replaces it in one step, so a failure at any
// point leaves the previous list whole. Raises Error on failure. Tells whose access the new
// file changed (TempFile::AccessChanged).
std::string SaveList(const ShortcutTable& table, const std::string& path, FileOps& files);
// Its two halves, for bytes already made by ListBytes: the new file written in full beside
// the list (dropped, it is removed), and its taking the list's place.
std::unique_ptr<TempFile> WriteListTemp(const std::string& bytes, const std::string& path, FileOps& files);
std::string CommitListTemp(TempFile& temp, const std::string& path);

// A load, in steps: the file's bytes, read whole (raising "Cannot open file ..." with the
// read's reason, kTooLarge for a file over kMaxReadBytes), with what the read learned of the
// file; the rows of bytes already read, one data row per line, each row filled from its line
// alone (none for 0 bytes; raising "File is empty"); and the load of bytes already read into
// the table, which a 0-byte file or a failure leaves unchanged.
std::string ReadListBytes(const std::string& path, FileOps& files, FileFacts& facts);
std::optional<LoadedRows> ListRows(std::string bytes, Locale& locale);
void LoadListBytes(ShortcutTable& table, std::string bytes, Locale& locale);

}  // namespace keyvane
