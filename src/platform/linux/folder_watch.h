// Change notifications of the list's folder and of the list itself, in Qt's event loop.
#pragma once

#include <QFileSystemWatcher>

#include <functional>
#include <string>

namespace keyvane::qt {

// Watches the folder, since editors replace the list by renaming a new file over it, and the
// file, since a folder's watch does not see writes inside a file. `changed` runs in every
// event loop of the thread, modal ones and message boxes included.
class FolderWatch {
public:
    // False when the system cannot watch the folder; the program then runs without it.
    bool Start(const std::string& folder, const std::string& file, std::function<void()> changed);

private:
    QFileSystemWatcher watcher_;
};

}  // namespace keyvane::qt
