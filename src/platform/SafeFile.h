#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

// Replacing a file of the user's without ever leaving it empty or cut short.
//
// QSaveFile alone is not enough: a small write stays in its buffer, and when the flush
// inside commit() fails (a full disk), commit() still renames the empty temporary file
// over the original. Here every step is checked before the rename.
namespace SafeFile {

// Replaces the file at `path` by `bytes`: written to a temporary file beside it, checked,
// synced to the disk and renamed over the original. When any step fails the original
// stays byte for byte and the error text is returned ("No space left on device");
// none when the file was replaced. `permissions`, when given, are the new file's.
// Blocks on the disk.
std::optional<QString> replace(const QString &path, const QByteArray &bytes,
                               std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// Tests where no small file system can be mounted: every later write below `folder`
// fails at the flush as on a full disk, until called again with an empty folder.
void failFlushesUnder(const QString &folder);

} // namespace SafeFile
