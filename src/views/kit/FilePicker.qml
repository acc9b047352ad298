import QtQuick
import QtQuick.Dialogs
import Tidewick.Kit

// The file dialog of every window: the desktop's own where the platform offers one (the
// XDG portal, a GTK or KDE theme), else Qt's. choose() saves the open draft first.
FileDialog {
    function choose() {
        Dialogs.opening()
        open()
    }
}
