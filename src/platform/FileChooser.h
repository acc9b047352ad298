#pragma once

#include <QStringList>

// The desktop's own open and save dialogs. Qt Quick's FileDialog shows the platform
// theme's dialog where the theme has one and Qt's QML dialog otherwise; a desktop
// portal's file chooser is the desktop's own dialog wherever one is installed.
namespace FileChooser {

// Before the application object exists: makes Qt's XDG portal theme this process's
// platform theme when the user chose none (QT_QPA_PLATFORMTHEME), that theme is installed
// and the session bus can start a portal with a file chooser (portalOffered).
void preferPortal();

// Whether the data folders `dataDirs` (XDG_DATA_DIRS order) hold the D-Bus service of the
// desktop portal and a portal back end that lists the FileChooser interface.
bool portalOffered(const QStringList &dataDirs);

} // namespace FileChooser
