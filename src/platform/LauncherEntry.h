#pragma once

#include <QString>

// The dock and launcher badge of this desktop: the com.canonical.Unity.LauncherEntry
// "Update" signal on the session bus, which docks and panels that show counts listen for.
// Without a session bus it does nothing.
namespace LauncherEntry {

// Shows `count` on the launcher icon; 0 or less removes the badge.
void setCount(qint64 count);

// The application URI the signal names: the desktop file of the identifier.
QString applicationUri();

} // namespace LauncherEntry
