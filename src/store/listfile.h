// The list file on disk: a table saved to it and loaded from it, in the list format
// (list_writer.h writes it, list_reader.h reads it).
#pragma once

#include <string>

#include "platform/services.h"

namespace keyvane {

class ShortcutTable;

// Writes every data row in the list format (UTF-8 with mark, comma-separated, CR LF). The
// new file is written beside the old one and replaces it in one step, so a failure at any
// point leaves the previous list whole. Raises Error on failure.
void SaveList(const ShortcutTable& table, const std::string& path, FileOps& files);
// The same with the bytes already made by ListBytes.
void SaveListBytes(const std::string& bytes, const std::string& path, FileOps& files);

// Reads a list into the table: one data row per line, each row filled from its line alone.
// A 0-byte file changes nothing. Raises Error ("File is empty", "File is too large" past
// 2 GiB of text, "Cannot open file ..."); the table is then unchanged.
void LoadList(ShortcutTable& table, const std::string& path, FileOps& files, Locale& locale);

// The two halves of LoadList: the file's bytes (raising "Cannot open file ..."), and the
// load of bytes already read.
std::string ReadListBytes(const std::string& path, FileOps& files);
void LoadListBytes(ShortcutTable& table, std::string bytes, Locale& locale);

}  // namespace keyvane
