/*
 * Resolves each folder by asking first whether a sandbox root is set: if so the answer is a fixed
 * name below it, otherwise the platform's own location. That root is one process-wide string, read
 * afresh on each call, so a path fetched before redirect() still points to the old place. Apart
 * from redirect() and the two permission helpers, nothing here touches the disk.
 */
#include "platform/Paths.h"

#include "BuildInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString sandboxRoot;

// Meaningful only with a root set: an empty one would give a path relative to the working
// directory, so callers test it first.
QString under(const QString &name) { return QDir(sandboxRoot).filePath(name); }

} // namespace

namespace Paths {

QString dataFolderName(const QString &identifier)
{
    return identifier.endsWith(QLatin1String(".Recording")) ? QStringLiteral("Tidewick Recording")
                                                             : QStringLiteral("Tidewick");
}

QString configDir()
{
    if (!sandboxRoot.isEmpty())
        return under(QStringLiteral("config"));
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("tidewick"));
}

QString dataDir()
{
    const QString name = dataFolderName(QString::fromLatin1(BuildInfo::identifier));
    if (!sandboxRoot.isEmpty())
        return QDir(under(QStringLiteral("data"))).filePath(name);
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(name);
}

QString cacheDir()
{
    if (!sandboxRoot.isEmpty())
        return under(QStringLiteral("cache"));
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("tidewick"));
}

QString tempDir()
{
    if (!sandboxRoot.isEmpty())
        return under(QStringLiteral("tmp"));
    return QDir::tempPath();
}

void redirect(const QString &root)
{
    sandboxRoot = root;
    // Needs the root assigned above. The system's temporary folder already exists; the sandbox's
    // must be made.
    if (!root.isEmpty())
        makePrivate(under(QStringLiteral("tmp")));
}

bool makePrivate(const QString &folder)
{
    // Mail and settings are nobody else's business, whatever the umask.
    return QDir().mkpath(folder) && QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void makeFilePrivate(const QString &file)
{
    if (QFileInfo::exists(file))
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace Paths
