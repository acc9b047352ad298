#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The composer's attachments: local files, at most 25 MB (26,214,400 bytes) in total.
namespace Attachments {

inline constexpr qint64 limit = 25LL * 1024 * 1024;

// A file's size in bytes now; 0 when it cannot be read.
qint64 size(const QUrl &file);

struct Result {
    QList<QUrl> files;
    std::optional<QString> error; // the last file that did not fit, said as the user sees it
};
// Adds to `files` every regular file of `urls` not attached yet that still fits; a file
// that would cross the limit is left out and named, and smaller ones after it may fit.
Result attach(QList<QUrl> files, const QList<QUrl> &urls);

// "2.4 MB": the size as file sizes are written.
QString sizeText(qint64 bytes);

} // namespace Attachments
