import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Tidewick.Compose
import Tidewick.Kit

// A small rich-text editor bound to HTML held elsewhere: a signature (images become files
// of the account's signature folder) or a template (images stay inside as data: URLs).
Column {
    id: root

    property string html: ""
    property string label: ""
    property real editorHeight: 110
    // The account whose signature folder takes the images; "" keeps them as data: URLs.
    property string imageAccount: ""
    // Written after every edit.
    signal htmlEdited(string html)

    property bool loaded: false
    property alias controller: controller

    spacing: 6

    RichController { id: controller }

    FormatBar {
        controller: controller
        addImage: root.imageAccount.length > 0 ? (() => picker.choose()) : null
    }

    Rectangle {
        width: root.width
        height: root.editorHeight
        radius: 10
        color: Look.pill
        border.width: 1
        border.color: Look.line

        Loader {
            anchors.fill: parent
            anchors.margins: 8
            active: root.loaded
            // Read once: later outside changes are not shown while the field lives.
            onLoaded: controller.loadHtml(root.html)
            sourceComponent: RichEditor {
                controller: controller
                label: root.label
                onEdited: {
                    root.html = controller.html(root.imageAccount)
                    root.htmlEdited(root.html)
                }
            }
        }
    }

    FilePicker {
        id: picker
        nameFilters: ["Images (*.png *.jpg *.jpeg)"]
        onAccepted: controller.insertImageFile(selectedFile, root.imageAccount)
    }

    Component.onCompleted: loaded = true
}
