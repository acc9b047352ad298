#include "platform/SafeFile.h"

#include <QDir>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

QString &faultFolder()
{
    static QString folder;
    return folder;
}

bool faulted(const QString &path)
{
    const QString &folder = faultFolder();
    return !folder.isEmpty() && QDir::cleanPath(path).startsWith(folder + QLatin1Char('/'));
}

} // namespace

namespace SafeFile {

std::optional<QString> replace(const QString &path, const QByteArray &bytes, std::optional<QFileDevice::Permissions> permissions)
{
    QSaveFile file(path);
    // Unbuffered: each write reaches the file system at once and says whether it fit.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    const auto failed = [&file](const QString &error) {
        file.cancelWriting(); // the temporary file goes; the original is not touched
        return std::optional<QString>(error);
    };
    if (permissions && !file.setPermissions(*permissions))
        return failed(file.errorString());
    // A write cut short leaves no error of the file's own; the system's says why.
    errno = 0;
    if (file.write(bytes) != bytes.size())
        return failed(file.error() != QFileDevice::NoError ? file.errorString()
                                                            : QString::fromLocal8Bit(std::strerror(errno ? errno : EIO)));
    if (faulted(path))
        return failed(QString::fromLocal8Bit(std::strerror(ENOSPC)));
    if (!file.flush())
        return failed(file.errorString());
    // Some file systems (network ones, a delayed allocation) report a full disk only here.
    if (::fsync(file.handle()) != 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

void failFlushesUnder(const QString &folder)
{
    faultFolder() = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

} // namespace SafeFile
