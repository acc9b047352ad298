import QtQuick
import QtQuick.Layouts
import Tidewick.Kit

// The card around one add-account form: a title, the fields, an error line when there is
// one, and Cancel beside the form's main button. `goEnabled` decides whether the main
// button can be pressed; Escape cancels.
Rectangle {
    id: card

    property string title
    property string error
    property string action
    property string symbol
    property bool goEnabled: true
    default property alias content: fields.data

    signal cancel()
    signal go()

    implicitWidth: column.implicitWidth + 32
    implicitHeight: column.implicitHeight + 32
    radius: 14
    color: Look.card
    border.width: 1
    border.color: Look.line

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: card.width - 32
        spacing: 12

        Text {
            text: card.title
            textFormat: Text.PlainText
            font.pixelSize: ViewPrefs.size(14)
            font.weight: Font.DemiBold
            color: ContrastText.primary
            Accessible.role: Accessible.Heading
            Accessible.name: card.title
        }
        ColumnLayout {
            id: fields
            Layout.fillWidth: true
            spacing: 8
        }
        TextEdit {
            objectName: "error"
            Layout.fillWidth: true
            visible: card.error !== ""
            text: card.error
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: ViewPrefs.size(12.5)
            color: Look.red
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            SoftButton {
                objectName: "cancel"
                title: "Cancel"
                symbol: "xmark"
                onClicked: card.cancel()
            }
            InkButton {
                objectName: "go"
                title: card.action
                symbol: card.symbol
                enabled: card.goEnabled
                opacity: card.goEnabled ? 1.0 : 0.45
                onClicked: card.go()
            }
        }
    }

    Shortcut {
        sequence: "Esc"
        enabled: card.visible
        onActivated: card.cancel()
    }
}
