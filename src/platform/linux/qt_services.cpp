/*
 * Provides Qt-backed services: the locale's decimal point and lower-casing, a thread sleep, and
 * file icons. Fetch caches one icon per kind of file, so files of the same kind cost one provider
 * lookup, and it gives each call a fresh handle. Release and IconOf touch only the live_ handles.
 */
#include "platform/linux/qt_services.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QLocale>

#include <chrono>
#include <thread>

#include "store/decode.h"

namespace keyvane {

std::string QtLocale::DecimalSeparator() { return U(QLocale::system().decimalPoint()); }

std::string QtLocale::Lower(const std::string& text) { return U(Q(text).toLower()); }

// Lists written by hand here come from UTF-8 editors; those from Windows are Windows-1252.
std::string QtLocale::AnsiToUtf8(const std::string& bytes) { return Utf8OrWindows1252ToUtf8(bytes); }

void ThreadPauser::Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

namespace {
// What decides a file's icon: executables look alike, other files by their suffix.
QString KindOf(const QFileInfo& info) {
    if (info.isExecutable()) return QStringLiteral("exec:") + info.suffix().toLower();
    return QStringLiteral("file:") + info.suffix().toLower();
}
}  // namespace

IconHandle QtIconSource::Fetch(const std::string& file) {
    if (file.empty()) return 0;
    const QFileInfo info(Q(file));
    // Empty names, missing files and non-regular files get handle 0, and no handle is spent on
    // them.
    if (!info.exists() || !info.isFile()) return 0;
    const QString kind = KindOf(info);
    auto it = byKind_.find(kind);
    if (it == byKind_.end()) {
        static QFileIconProvider provider;
        ++lookups_;
        // A null icon is cached as well, so that kind is never looked up again and keeps getting
        // handle 0.
        it = byKind_.emplace(kind, provider.icon(info)).first;
    }
    if (it->second.isNull()) return 0;
    const IconHandle handle = next_++;
    live_.emplace(handle, it->second);
    return handle;
}

void QtIconSource::Release(IconHandle icon) { live_.erase(icon); }

QIcon QtIconSource::IconOf(IconHandle icon) const {
    const auto it = live_.find(icon);
    return it == live_.end() ? QIcon() : it->second;
}

}  // namespace keyvane
