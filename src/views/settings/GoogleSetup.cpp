/*
 * Finds a downloaded Google client file and installs it for sign-in. install() checks the content
 * before it touches the data folder, then creates the folder, restricts it and only then writes,
 * so a refused file changes nothing on disk.
 */
#include "views/settings/GoogleSetup.h"

#include "gmail/Client.h"
#include "platform/SafeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace GoogleSetup {

std::optional<QString> newestClientSecret(const QString &folder)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    std::optional<QFileInfo> newest;
    QDateTime newestDate;
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        // suffix() is the text after the last dot, so "client_secret_1.json.part" is passed over
        // and "client_secret_1 (1).json" counts.
        if (!name.startsWith(QLatin1String("client_secret_")) || entry.suffix() != QLatin1String("json"))
            continue;
        QDateTime date = entry.lastModified();
        // A file without a usable date loses to any dated later one but is still found when it is
        // alone.
        if (!date.isValid())
            date = QDateTime::fromSecsSinceEpoch(-62135596800LL, Qt::UTC); // the distant past
        if (!newest || date > newestDate) {
            newest = entry;
            newestDate = date;
        }
    }
    if (!newest)
        return std::nullopt;
    return newest->absoluteFilePath();
}

QString downloads() { return QDir(QDir::homePath()).filePath(QStringLiteral("Downloads")); }

std::optional<QString> install(const QString &file, const QString &dataFolder)
{
    const QString name = QFileInfo(file).fileName();
    QFile source(file);
    // Stays empty when the file can't be opened, which then gives the same sentence as a wrong
    // file.
    QByteArray bytes;
    if (source.open(QIODevice::ReadOnly))
        bytes = source.readAll();
    if (bytes.isEmpty() || !Client::decode(bytes))
        return name + QStringLiteral(" isn't a Desktop app OAuth client file.");

    // mkpath also succeeds when the folder exists already, so the permissions below are set on
    // each install.
    if (!QDir().mkpath(dataFolder))
        return QStringLiteral("Couldn't create the folder %1.").arg(QDir::toNativeSeparators(dataFolder));
    if (!QFile::setPermissions(dataFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QStringLiteral("Couldn't make the folder %1 private.").arg(QDir::toNativeSeparators(dataFolder));

    const QString target = QDir(dataFolder).filePath(installedName);
    // The temporary file is made private before the secret goes into it.
    if (const std::optional<QString> error = SafeFile::replace(target, bytes, QFile::ReadOwner | QFile::WriteOwner))
        return QStringLiteral("Couldn't write %1: %2").arg(QDir::toNativeSeparators(target), *error);
    return std::nullopt;
}

} // namespace GoogleSetup
