#include "platform/linux/views/artwork.h"

#include <QDir>

namespace keyvane {

namespace {

// Every size the build rendered of art/<name>.svg (cmake/Artwork.cmake); Qt picks the one
// that fits the size and scaling asked for.
QIcon FromArt(const QString& name) {
    const QDir art(":/art");
    QIcon icon;
    for (const QString& file : art.entryList({name + "-*.png"}, QDir::Files)) icon.addFile(art.filePath(file));
    return icon;
}

}  // namespace

QIcon ProgramIcon() { return FromArt("keyvane"); }

QIcon ToolbarIcon(Picture24 which) {
    const char* names[] = {"add", "edit", "delete", "options", "about"};
    return FromArt(names[static_cast<int>(which)]);
}

QIcon ExitIcon() { return FromArt("exit"); }

}  // namespace keyvane
