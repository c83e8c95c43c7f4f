#include "platform/linux/folder_watch.h"

#include <QFileInfo>

#include <utility>

#include "platform/linux/qt_text.h"

namespace keyvane::qt {

bool FolderWatch::Start(const std::string& folder, const std::string& file, std::function<void()> changed) {
    const QString path = Q(file);
    const bool watching = watcher_.addPath(Q(folder));
    if (QFileInfo::exists(path)) watcher_.addPath(path);
    QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, &watcher_, [this, path, changed] {
        // A list renamed into place is another file: watch that one.
        watcher_.removePath(path);
        if (QFileInfo::exists(path)) watcher_.addPath(path);
        changed();
    });
    QObject::connect(&watcher_, &QFileSystemWatcher::fileChanged, &watcher_,
                     [this, path, changed = std::move(changed)] {
                         // Replaced where the folder's watch does not see it (a list that is a
                         // link to a file elsewhere): Qt has dropped the file's watch.
                         if (!watcher_.files().contains(path) && QFileInfo::exists(path)) watcher_.addPath(path);
                         changed();
                     });
    return watching;
}

}  // namespace keyvane::qt
