/*
 * Decides from the environment and files on disk, without calling the bus, whether Qt's portal
 * theme can serve file dialogs, and selects it through an environment variable. preferPortal()
 * passes the data folders to portalOffered(), which has listsFileChooser() read the back ends'
 * description files.
 */
#include "platform/FileChooser.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QStandardPaths>

namespace FileChooser {

namespace {

bool listsFileChooser(const QString &portalFile)
{
    QFile file(portalFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // "Interfaces=org.freedesktop.impl.portal.FileChooser;org.freedesktop.impl.portal..."
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.startsWith("Interfaces="))
            continue;
        // 11 is the length of "Interfaces="; a closing semicolon only adds an empty piece, which
        // matches nothing.
        for (const QByteArray &name : line.mid(11).split(';'))
            if (name.trimmed() == "org.freedesktop.impl.portal.FileChooser")
                return true;
    }
    return false;
}

} // namespace

bool portalOffered(const QStringList &dataDirs)
{
    // The two finds may come from different folders: a service file in /usr/share and a back end
    // in /usr/local/share together give true.
    bool service = false;
    bool backEnd = false;
    for (const QString &dir : dataDirs) {
        const QDir data(dir);
        service = service || QFile::exists(data.filePath(QStringLiteral("dbus-1/services/org.freedesktop.portal.Desktop.service")));
        const QDir portals(data.filePath(QStringLiteral("xdg-desktop-portal/portals")));
        for (const QString &name : portals.entryList({QStringLiteral("*.portal")}, QDir::Files))
            backEnd = backEnd || listsFileChooser(portals.filePath(name));
    }
    return service && backEnd;
}

void preferPortal()
{
    // A variable that is set but empty also counts as a choice.
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORMTHEME"))
        return; // the user's or the desktop's own choice
    const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/libqxdgdesktopportal.so");
    if (!QFile::exists(plugin))
        return;
    const QString dirs = qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    if (portalOffered(dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)))
        qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
}

} // namespace FileChooser
