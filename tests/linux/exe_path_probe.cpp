// Stands in for the Linux program whose file is replaced (an upgrade renames the new file over
// it) or removed while it runs, when /proc/self/exe reads "<path> (deleted)":
//
//   exe_path_probe start-then|then-start replace NEW|remove -|none - AUTOSTART_FOLDER
//
// start-then: the system is made, as at the program's start, before the file changes;
// then-start: after. Prints the program's path as the system tells it, then what writing the
// autostart entry for that path into AUTOSTART_FOLDER gave: "written" or "refused: <reason>".
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/autostart.h"
#include "platform/linux/system.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: exe_path_probe start-then|then-start replace NEW|remove -|none - AUTOSTART_FOLDER\n";
        return 2;
    }
    const std::string order = argv[1], change = argv[2], replacement = argv[3], folder = argv[4];
    const std::string self = argv[0];
    std::optional<keyvane::PosixSystem> system;
    if (order == "start-then") system.emplace(1, argv);
    if (change == "replace" && std::rename(replacement.c_str(), self.c_str()) != 0) return 3;
    if (change == "remove" && std::remove(self.c_str()) != 0) return 3;
    if (!system) system.emplace(1, argv);

    const std::string exe = system->ExePath();
    std::cout << exe << '\n';
    const std::unique_ptr<keyvane::AutostartKey> key = keyvane::DesktopAutostart(folder).Open();
    if (!key) return 4;
    const keyvane::FileResult written = key->WriteRunEntry("Keyvane", exe);
    std::cout << (written.ok ? "written" : "refused: " + written.reason) << '\n';
    return 0;
}
