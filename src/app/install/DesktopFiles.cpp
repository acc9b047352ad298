// Writes, at build time, the desktop files an installation carries, into the folder named
// on the command line as they lie under share/: the desktop entry in applications/ and
// the icon in each size of the icon renderer, as PNG in the hicolor theme. The entry and
// the one the program writes for itself when run from elsewhere come from the same code.
#include "BuildInfo.h"
#include "mailto/DefaultMail.h"
#include "views/kit/IconArt.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>

#include <cstdio>

namespace {

bool save(const QString &path, const QByteArray &bytes)
{
    return QDir().mkpath(QFileInfo(path).path()) && !SafeFile::replace(path, bytes);
}

// The theme's folder for a size of the set: "16x16" as it is, "16x16@2x" as "16x16@2".
QString themeFolder(const IconArt::Size &size)
{
    QString name = QString::fromLatin1(size.name);
    if (name.endsWith(QLatin1String("@2x")))
        name.chop(1);
    return name;
}

} // namespace

int main(int argc, char **argv)
{
    // Raster drawing needs no window system, which a build machine may lack.
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir out(arguments[1]);
    const QString id = QString::fromLatin1(BuildInfo::identifier);
    // The installed entry runs the program by its name on the PATH.
    bool written = save(out.filePath(QStringLiteral("applications/") + DefaultMail::desktopId()),
                        DefaultMail::desktopEntry(QStringLiteral("tidewick")).toUtf8());
    for (const IconArt::Size &size : IconArt::sizes()) {
        const QString path = out.filePath(QStringLiteral("icons/hicolor/%1/apps/%2.png").arg(themeFolder(size), id));
        written = QDir().mkpath(QFileInfo(path).path()) && IconArt::tile(size.pixels).save(path, "PNG") && written;
    }
    if (!written) {
        std::fprintf(stderr, "can't write the desktop files into %s\n", qPrintable(out.path()));
        return 1;
    }
    return 0;
}
