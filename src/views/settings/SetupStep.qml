import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit

// One numbered instruction: a title with an optional "Open" link, an explanation, and an
// optional value to copy. The copy button keeps its check mark once used.
RowLayout {
    id: step

    property int n
    property string title
    property string detail
    property string link
    property string copy
    property bool copied: false
    readonly property bool showsLink: link !== "" && Kit.isWebLink(link)

    spacing: 8

    Text {
        Layout.alignment: Qt.AlignTop
        Layout.preferredWidth: 22
        horizontalAlignment: Text.AlignRight
        text: step.n + "."
        textFormat: Text.PlainText
        font.pixelSize: ViewPrefs.size(13)
        font.weight: Font.DemiBold
        color: ContrastText.primary
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: step.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: ViewPrefs.size(13)
                font.weight: Font.DemiBold
                color: ContrastText.primary
            }
            Text {
                objectName: "open"
                visible: step.showsLink
                text: "Open"
                textFormat: Text.PlainText
                font.pixelSize: ViewPrefs.size(12.5)
                font.weight: Font.DemiBold
                color: Look.ink
                Accessible.role: Accessible.Link
                Accessible.name: "Open"
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: Qt.openUrlExternally(step.link)
                }
            }
        }
        Text {
            Layout.fillWidth: true
            text: step.detail
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: ViewPrefs.size(12.5)
            color: ContrastText.secondary
        }
        RowLayout {
            visible: step.copy !== ""
            spacing: 8
            TextEdit {
                text: step.copy
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                font.family: "monospace"
                font.pixelSize: ViewPrefs.size(12)
                color: ContrastText.primary
            }
            AbstractButton {
                objectName: "copy"
                implicitWidth: 24
                implicitHeight: 24
                Accessible.role: Accessible.Button
                Accessible.name: "Copy " + step.title
                onClicked: {
                    Kit.copy(step.copy)
                    step.copied = true
                }
                background: Rectangle {
                    radius: 12
                    color: Look.card
                    border.width: 1
                    border.color: Look.line
                }
                contentItem: SymbolIcon {
                    symbol: step.copied ? "checkmark" : "doc.on.doc"
                    size: ViewPrefs.size(11) * 1.2
                }
            }
        }
    }
}
