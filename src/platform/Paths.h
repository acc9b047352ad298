#pragma once

#include <QString>

// Where the program keeps things. Everything that reads or writes the user's settings,
// mail cache or scratch files asks here, so one call can move all of it into a sandbox
// (the self-check runs inside one and leaves the user's own files alone).
namespace Paths {

// The folder of the settings domains (one file per domain).
QString configDir();
// The application folder: the cache database, the OAuth client file, logos, signatures.
// "Tidewick", or "Tidewick Recording" for a ".Recording" build.
QString dataDir();
QString cacheDir();
// The folder for scratch files: the system's temporary folder, or the sandbox's own.
QString tempDir();

// Moves all of the above below `root` (made on demand); an empty root undoes it.
void redirect(const QString &root);

// Makes the folder (and any missing parents) and leaves it to the user alone (0700),
// whatever the umask; false when it can't be made.
bool makePrivate(const QString &folder);
// Leaves an existing file to the user alone (0600).
void makeFilePrivate(const QString &file);

// The data folder's own name for an identifier.
QString dataFolderName(const QString &identifier);

} // namespace Paths
