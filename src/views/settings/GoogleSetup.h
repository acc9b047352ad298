#pragma once

#include <QString>

#include <optional>

// The user's own Google OAuth client file: finding the one they downloaded and
// installing it as client.json in the data folder, where sign-in reads it.
namespace GoogleSetup {

// The newest "client_secret_…json" directly in `folder` (names compared case-sensitively),
// by modification time, the first listed winning a tie; none when there is none or the
// folder can't be listed.
std::optional<QString> newestClientSecret(const QString &folder);

// The user's Downloads folder.
QString downloads();

// Installs `file` byte for byte as client.json in `dataFolder`. The file holds the client
// secret, so it is written readable by its owner only (0600) into a folder only its owner
// can enter (0700). Returns the sentence to show when it fails, none on success.
std::optional<QString> install(const QString &file, const QString &dataFolder);

// The installed file's name.
inline const QString installedName = QStringLiteral("client.json");

} // namespace GoogleSetup
