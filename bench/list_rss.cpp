// Loads one list file and prints "<file bytes> <peak RSS in KiB>", to see the memory a load
// needs beside the size of what it reads. Linux only.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/files.h"
#include "store/decode.h"
#include "store/error.h"
#include "store/listfile.h"
#include "store/table.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    keyvane::PosixFileOps files;
    keyvane::FixedLocale locale;
    keyvane::ShortcutTable table;
    try {
        keyvane::FileFacts facts;
        keyvane::LoadListBytes(table, keyvane::ReadListBytes(argv[1], files, facts), locale);
    } catch (const keyvane::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    // VmHWM, not getrusage: ru_maxrss keeps the peak of the process image before exec, that
    // is, of whoever started us.
    std::ifstream status("/proc/self/status");
    long peakKib = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) peakKib = std::stol(line.substr(6));
    }
    std::printf("%ju %ld\n", static_cast<uintmax_t>(std::filesystem::file_size(argv[1])), peakKib);
    return 0;
}
