import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Reader

// An attachment the window shows itself: a PDF's pages, a picture, a text, or a forwarded
// message as a message; with Open in Default App and Save beside Done.
Popup {
    id: sheet

    // The attachment strip whose preview this shows.
    required property AttachmentStrip shelf
    readonly property var shown: shelf.preview
    readonly property string kind: shown.kind ?? ""
    readonly property int index: shelf.files.findIndex(file => file.id === shown.id)

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: parent ? Math.min(parent.width - 80, 900) : 0
    height: parent ? parent.height - 80 : 0
    modal: true
    focus: true
    onOpened: forceActiveFocus()
    padding: 0
    visible: kind !== ""
    closePolicy: Popup.CloseOnEscape
    onClosed: shelf.closePreview()

    background: Rectangle {
        color: Look.card
        radius: 10
        border.color: Look.line
    }

    contentItem: Item {
        Row {
            id: head
            width: parent.width
            padding: 14
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 28 - openButton.width - saveButton.width - done.width - 24
                text: sheet.shown.name ?? ""
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                color: ContrastText.primary
                font.pixelSize: ViewPrefs.size(15)
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            SoftButton {
                id: openButton
                title: "Open in Default App"
                symbol: "arrow.up.right"
                onClicked: { const at = sheet.index; sheet.close(); if (at >= 0) sheet.shelf.open(at) }
            }
            SoftButton {
                id: saveButton
                title: "Save to Downloads"
                symbol: "square.and.arrow.down"
                onClicked: { const at = sheet.index; sheet.close(); if (at >= 0) sheet.shelf.save(at) }
            }
            SoftButton {
                id: done
                title: "Done"
                symbol: "xmark"
                onClicked: sheet.close()
            }
        }
        Rectangle {
            id: rule
            anchors.top: head.bottom
            width: parent.width
            height: 1
            color: Look.line
        }
        Loader {
            objectName: "attachmentPreview"
            anchors.top: rule.bottom
            anchors.bottom: parent.bottom
            // Inside the sheet's rounded edge.
            anchors.bottomMargin: 10
            width: parent.width
            sourceComponent: sheet.kind === "pdf" ? pages
                           : sheet.kind === "image" ? picture
                           : sheet.kind === "text" ? plainText
                           : sheet.kind === "message" ? message : null
        }
    }

    Component {
        id: pages
        ListView {
            id: list
            objectName: "previewPages"
            clip: true
            spacing: 12
            topMargin: 16
            bottomMargin: 16
            // The pages take their heights once the sheet has its width: the view starts at
            // the first page's top then, not where those heights left it.
            onWidthChanged: Qt.callLater(() => list.contentY = list.originY - list.topMargin)
            model: sheet.shown.pages ?? []
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            delegate: Item {
                required property var modelData
                required property int index
                width: list.width
                readonly property real pageWidth: Math.min(list.width - 48, 820)
                height: pageWidth * modelData.height / Math.max(1, modelData.width)
                Rectangle {
                    x: (parent.width - width) / 2
                    width: parent.pageWidth
                    height: parent.height
                    color: "white"
                    border.color: Look.line
                    Image {
                        objectName: "previewPage"
                        anchors.fill: parent
                        anchors.margins: 1
                        asynchronous: false
                        cache: false
                        sourceSize.width: Math.round(width * Screen.devicePixelRatio)
                        source: width > 0 ? (sheet.shown.pageSource ?? "").arg(index) : ""
                    }
                }
            }
        }
    }

    Component {
        id: picture
        Flickable {
            clip: true
            contentWidth: width
            contentHeight: Math.max(height, image.height + 32)
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            Image {
                id: image
                objectName: "previewImage"
                readonly property size natural: sheet.shown.size ?? Qt.size(0, 0)
                readonly property real fit: natural.width > 0 ? Math.min(1, (parent.width - 32) / natural.width) : 1
                x: (parent.width - width) / 2
                y: 16
                width: natural.width * fit
                height: natural.height * fit
                source: sheet.shown.url ?? ""
                autoTransform: true
                fillMode: Image.PreserveAspectFit
                sourceSize.width: Math.round(width * Screen.devicePixelRatio)
            }
        }
    }

    Component {
        id: plainText
        ScrollView {
            ScrollBar.vertical.policy: ScrollBar.AsNeeded
            TextArea {
                objectName: "previewText"
                text: sheet.shown.text ?? ""
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                padding: 18
                color: ContrastText.primary
                font.pixelSize: ViewPrefs.size(13)
                background: null
            }
        }
    }

    Component {
        id: message
        Flickable {
            id: page
            clip: true
            contentWidth: width
            contentHeight: column.height + 24
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            Column {
                id: column
                x: 22
                y: 16
                width: page.width - 44
                spacing: 4
                Text {
                    objectName: "previewSubject"
                    width: parent.width
                    text: (sheet.shown.subject ?? "") || "(no subject)"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: ContrastText.primary
                    font.pixelSize: ViewPrefs.size(18)
                    font.weight: Font.DemiBold
                    bottomPadding: 6
                }
                Repeater {
                    model: [["From", sheet.shown.from], ["To", sheet.shown.to], ["Date", sheet.shown.date],
                            ["Attached", (sheet.shown.files ?? []).join(", ")]]
                    delegate: Text {
                        required property var modelData
                        width: column.width
                        visible: (modelData[1] ?? "") !== ""
                        text: modelData[0] + ": " + (modelData[1] ?? "")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: ContrastText.secondary
                        font.pixelSize: ViewPrefs.size(12.5)
                    }
                }
                Item { width: 1; height: 8 }
                MessageBody {
                    objectName: "previewBody"
                    x: -8
                    width: parent.width + 16
                    height: implicitHeight
                    html: sheet.shown.html ?? ""
                    blockRemote: true
                    textScale: ViewPrefs.textScale
                    dark: Look.dark
                    scroller: page
                }
            }
        }
    }
}
