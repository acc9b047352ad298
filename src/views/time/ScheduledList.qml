import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Time

// The mail waiting to be sent (send later and the Outbox): a click opens one in the
// composer, the cross keeps it as a draft.
Item {
    id: list

    readonly property var rows: TimedMail.scheduledRows

    ColumnLayout {
        anchors.centerIn: parent
        visible: list.rows.length === 0
        spacing: 6
        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            symbol: "paperplane.circle"
            size: 34
            color: ContrastText.secondary
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Nothing scheduled"
            textFormat: Text.PlainText
            font.pixelSize: ViewPrefs.size(17)
            font.weight: Font.DemiBold
            color: ContrastText.primary
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Use the arrow beside Send to send a message later."
            textFormat: Text.PlainText
            font.pixelSize: ViewPrefs.size(13)
            color: ContrastText.secondary
        }
    }

    ListView {
        id: view
        objectName: "scheduledRows"
        anchors.fill: parent
        visible: list.rows.length > 0
        clip: true
        model: list.rows
        ScrollBar.vertical: ScrollBar {}
        header: Column {
            width: view.width
            RowLayout {
                x: 20
                width: parent.width - 40
                height: implicitHeight + 20
                spacing: 6
                SymbolIcon { symbol: "info.circle"; size: ViewPrefs.size(12); color: ContrastText.secondary }
                Text {
                    Layout.fillWidth: true
                    text: "Tidewick needs to be open at that time"
                    textFormat: Text.PlainText
                    font.pixelSize: ViewPrefs.size(12)
                    color: ContrastText.secondary
                }
            }
            Rectangle { width: parent.width; height: 1; color: Look.line }
        }
        delegate: Column {
            width: view.width
            AbstractButton {
                id: row
                objectName: "scheduled:" + modelData.id
                width: parent.width
                height: content.implicitHeight + 32
                Accessible.name: modelData.accessible
                onClicked: TimedMail.edit(modelData.id)
                background: Item {}
                contentItem: Item {
                    RowLayout {
                        id: content
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.leftMargin: 20
                        anchors.rightMargin: 20
                        anchors.topMargin: 16
                        spacing: 16
                        Rectangle {
                            Layout.alignment: Qt.AlignTop
                            width: 38
                            height: 38
                            radius: 19
                            color: modelData.tint >= 0 ? Look.tint(modelData.tint) : Look.pill
                            Text {
                                anchors.centerIn: parent
                                text: (modelData.name || "?").charAt(0).toUpperCase()
                                textFormat: Text.PlainText
                                font.pixelSize: 16
                                font.weight: Font.DemiBold
                                color: modelData.tint >= 0 ? "white" : ContrastText.primary
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 6
                                Text {
                                    text: modelData.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font.pixelSize: ViewPrefs.size(15.5)
                                    font.weight: Font.Medium
                                    color: ContrastText.primary
                                }
                                Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                                SymbolIcon { symbol: modelData.statusSymbol; size: ViewPrefs.size(13); color: ContrastText.secondary }
                                Text {
                                    text: modelData.status
                                    textFormat: Text.PlainText
                                    font.pixelSize: ViewPrefs.size(13)
                                    color: ContrastText.secondary
                                }
                            }
                            Text {
                                Layout.fillWidth: true
                                text: (modelData.subject === "" ? "" : modelData.subject + "  ") + modelData.preview
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                elide: Text.ElideRight
                                maximumLineCount: 2
                                font.pixelSize: ViewPrefs.size(14)
                                color: ContrastText.secondary
                            }
                        }
                        AbstractButton {
                            objectName: "cancel:" + modelData.id
                            Layout.alignment: Qt.AlignTop
                            implicitWidth: 24
                            implicitHeight: 24
                            Accessible.name: "Cancel sending"
                            Accessible.description: "Keeps it as a draft"
                            ToolTip.visible: hovered
                            ToolTip.text: "Don't send: keep as a draft"
                            hoverEnabled: true
                            onClicked: TimedMail.cancel(modelData.id)
                            contentItem: SymbolIcon { symbol: "xmark"; size: ViewPrefs.size(11); font.bold: true; color: ContrastText.secondary }
                            background: Item {}
                        }
                    }
                }
            }
            Rectangle { width: parent.width; height: 1; color: Look.line }
        }
    }
}
