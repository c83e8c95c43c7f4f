/*
 * Gives out numbered handles to file icons: Fetch reduces a file to its kind, asks Qt's provider
 * once per kind and caches the icon in byKind_, then records it under a fresh handle in live_.
 * IconOf reads a handle back, and Release drops it.
 */
#include "platform/linux/icons.h"

#include <QFileIconProvider>
#include <QFileInfo>

#include "platform/linux/qt_text.h"

namespace keyvane {

namespace {
// What decides a file's icon: folders look alike, executables too, other files by their suffix.
QString KindOf(const QFileInfo& info) {
    if (info.isDir()) return QStringLiteral("folder");
    if (info.isExecutable()) return QStringLiteral("exec:") + info.suffix().toLower();
    return QStringLiteral("file:") + info.suffix().toLower();
}
}  // namespace

IconHandle QtIconSource::Fetch(const std::string& file) {
    if (file.empty()) return 0;
    const QFileInfo info(Q(file));
    // Missing paths and things that are neither file nor folder, such as devices, get 0, the
    // no-icon handle.
    if (!info.exists() || (!info.isFile() && !info.isDir())) return 0;
    const QString kind = KindOf(info);
    auto it = byKind_.find(kind);
    if (it == byKind_.end()) {
        static QFileIconProvider provider;
        ++lookups_;
        // A null icon is cached too, so that kind is never looked up again.
        it = byKind_.emplace(kind, provider.icon(info)).first;
    }
    if (it->second.isNull()) return 0;
    // Each fetch gets its own handle: two .txt files get handles 1 and 2 from one lookup.
    const IconHandle handle = next_++;
    live_.emplace(handle, it->second);
    return handle;
}

// Erasing a handle that is unknown or already released does nothing.
void QtIconSource::Release(IconHandle icon) { live_.erase(icon); }

QIcon QtIconSource::IconOf(IconHandle icon) const {
    const auto it = live_.find(icon);
    return it == live_.end() ? QIcon() : it->second;
}

}  // namespace keyvane
