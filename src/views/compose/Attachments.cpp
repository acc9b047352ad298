/*
 * Keeps a draft's attachments within the size limit, measuring the files on disk at each call
 * rather than remembering sizes.
 */
#include "views/compose/Attachments.h"

#include <QFileInfo>
#include <QLocale>

namespace Attachments {

qint64 size(const QUrl &file)
{
    const QFileInfo info(file.toLocalFile());
    return info.exists() ? info.size() : 0;
}

Result attach(QList<QUrl> files, const QList<QUrl> &urls)
{
    qint64 total = 0;
    for (const QUrl &file : files)
        total += size(file);
    Result result;
    for (const QUrl &url : urls) {
        const QFileInfo info(url.toLocalFile());
        if (!url.isLocalFile() || !info.isFile() || files.contains(url))
            continue;
        const qint64 bytes = info.size();
        // Exactly the limit still fits. With 20 MB attached, a 6 MB file is refused and a 4 MB one
        // after it is added.
        if (total + bytes <= limit) {
            files.append(url);
            total += bytes;
        } else {
            result.error = QStringLiteral("Attachments can be 25 MB in total; ") + info.fileName()
                           + QStringLiteral(" doesn't fit.");
        }
    }
    result.files = files;
    return result;
}

QString sizeText(qint64 bytes)
{
    // SI units count in thousands, so a full 26,214,400 bytes reads as about 26.2 MB.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

} // namespace Attachments
