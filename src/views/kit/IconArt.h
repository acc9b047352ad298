#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

// The application icon: artwork drawn with QPainter on a 1024 × 1024 canvas, the set of
// sizes it is rendered at, and the icon container file ("icns") built from them.
namespace IconArt {

struct Size {
    int pixels;
    const char *name; // the name part of "icon_<name>.png"
    const char *type; // the container's entry type for this size
};

// The icon set, in order.
const QList<Size> &sizes();

// The artwork rendered at `pixels` × `pixels`, transparent around the tile.
QImage tile(int pixels);

// Renders every size into a private temporary icon-set folder and packs them into the
// icon file at `outputPath` (relative paths resolve against the current folder). Prints
// nothing. Returns whether the file was written; no partial file is left on failure.
bool write(const QString &outputPath);

// The container bytes for the PNG files of an icon-set folder, in the order of sizes();
// a missing file is left out.
QByteArray pack(const QString &iconsetFolder);

// One entry read back from a container: its type and PNG data. Empty on a damaged file.
struct Entry {
    QByteArray type;
    QByteArray data;
};
QList<Entry> unpack(const QByteArray &container);

} // namespace IconArt
