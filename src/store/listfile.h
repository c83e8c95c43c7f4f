#pragma once

#include <string>

#include "platform/services.h"

namespace keyvane {

class ShortcutTable;

// Writes every data row in the list format (UTF-8 with mark, comma-separated, CR LF). The
// new file is written beside the old one and replaces it in one step, so a failure at any
// point leaves the previous list whole. Raises Error on failure.
void SaveList(const ShortcutTable& table, const std::string& path, FileOps& files);

// The exact bytes that SaveList writes.
std::string ListBytes(const ShortcutTable& table);

// Reads a list into the table: one data row per line, each row filled from its line alone.
// A 0-byte file changes nothing. Raises Error ("File is empty", "File is too large" past
// 2 GiB of text, "Cannot open file ...").
void LoadList(ShortcutTable& table, const std::string& path, FileOps& files, Locale& locale);

}  // namespace keyvane
