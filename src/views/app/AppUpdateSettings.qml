import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A ready-made "Updates" section over the shared updater: the two automatic settings,
// the version and the last check, and "Check Now".
GroupBox {
    id: section
    property bool showsVersion: false
    title: "Updates"

    ColumnLayout {
        anchors.fill: parent
        CheckBox {
            text: "Check for updates automatically"
            checked: updater.automaticallyChecks
            onToggled: updater.automaticallyChecks = checked
        }
        CheckBox {
            text: "Download and install automatically"
            checked: updater.automaticallyDownloads
            enabled: updater.automaticallyChecks
            onToggled: updater.automaticallyDownloads = checked
        }
        RowLayout {
            ColumnLayout {
                Layout.fillWidth: true
                Label {
                    visible: section.showsVersion
                    text: "Version " + (Qt.application.version !== "" ? Qt.application.version : "\u2013")
                }
                Label {
                    text: updater.lastCheckedText
                }
            }
            Button {
                text: "Check Now"
                enabled: updater.canCheck
                onClicked: updater.checkNow()
            }
        }
    }
}
