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
// point leaves the previous list whole. Raises Error on failure.
void SaveList(const ShortcutTable& table, const std::string& path, FileOps& files);
// The same with the bytes already made by ListBytes.
void SaveListBytes(const std::string& bytes, const std::string& path, FileOps& files);
// Its two halves: the new file written in full beside the list (dropped, it is removed), and
// its taking the list's place.
std::unique_ptr<TempFile> WriteListTemp(const std::string& bytes, const std::string& path, FileOps& files);
void CommitListTemp(TempFile& temp, const std::string& path);

// Reads a list into the table: one data row per line, each row filled from its line alone.
// A 0-byte file changes nothing. Raises Error ("File is empty", "File is too large" past
// 2 GiB of text, "Cannot open file ..."); the table is then unchanged.
void LoadList(ShortcutTable& table, const std::string& path, FileOps& files, Locale& locale);

// The halves of LoadList: the file's bytes (raising "Cannot open file ..."), with what the
// read learned of the file; the rows of bytes already read (none for 0 bytes; raising "File
// is empty"); and the load of bytes already read.
std::string ReadListBytes(const std::string& path, FileOps& files, FileFacts& facts);
std::optional<LoadedRows> ListRows(std::string bytes, Locale& locale);
void LoadListBytes(ShortcutTable& table, std::string bytes, Locale& locale);

}  // namespace keyvane
