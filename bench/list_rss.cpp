// Loads one list file and prints "<file bytes> <peak RSS in KiB>", to see the memory a load
// needs beside the size of what it reads.
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>

#include "platform/linux/files.h"
#include "store/decode.h"
#include "store/error.h"
#include "store/listfile.h"
#include "store/table.h"

namespace {
class Cp1252 : public keyvane::Locale {
public:
    std::string DecimalSeparator() override { return "."; }
    std::string Lower(const std::string& t) override { return t; }
    std::string AnsiToUtf8(const std::string& b) override { return keyvane::Windows1252ToUtf8(b); }
};
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    keyvane::PosixFileOps files;
    Cp1252 locale;
    keyvane::ShortcutTable table;
    try {
        keyvane::LoadList(table, argv[1], files, locale);
    } catch (const keyvane::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ju %ld\n", static_cast<uintmax_t>(std::filesystem::file_size(argv[1])), usage.ru_maxrss);
    return 0;
}
