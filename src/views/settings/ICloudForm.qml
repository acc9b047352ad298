import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Settings

// The iCloud form: the address and an app-specific password, checked against iCloud.
Rectangle {
    id: form

    property AccountsPane pane

    implicitHeight: column.implicitHeight + 28
    radius: 12
    color: Look.pill

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: form.width - 28
        spacing: 10

        Text {
            text: "Add iCloud Mail"
            textFormat: Text.PlainText
            font.pixelSize: ViewPrefs.size(14)
            font.weight: Font.DemiBold
            color: ContrastText.primary
            Accessible.role: Accessible.Heading
        }
        Column {
            Layout.fillWidth: true
            spacing: 4
            Repeater {
                model: ["1. At appleid.apple.com › Sign-In and Security › App-Specific Passwords, click + and name it Tidewick.",
                        "2. Paste the password Apple shows (xxxx-xxxx-xxxx-xxxx) below. Your Apple ID password won't work here."]
                delegate: Text {
                    required property string modelData
                    width: parent.width
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: ViewPrefs.size(12.5)
                    color: ContrastText.secondary
                }
            }
        }
        PillField {
            objectName: "icloudEmail"
            Layout.fillWidth: true
            placeholder: "you@icloud.com"
            text: form.pane.icloudEmail
            onTextEdited: form.pane.icloudEmail = text
        }
        PillField {
            objectName: "icloudPassword"
            Layout.fillWidth: true
            secure: true
            placeholder: "App-specific password"
            text: form.pane.icloudPassword
            onTextEdited: form.pane.icloudPassword = text
            onAccepted: form.pane.addICloud()
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                text: "<a href=\"https://appleid.apple.com/account/manage\">Open appleid.apple.com</a>"
                textFormat: Text.StyledText
                linkColor: Look.ink
                font.pixelSize: ViewPrefs.size(12.5)
                onLinkActivated: link => Qt.openUrlExternally(link)
            }
            Item { Layout.fillWidth: true }
            SoftButton {
                title: "Cancel"
                symbol: "xmark"
                onClicked: form.pane.cancelICloud()
            }
            InkButton {
                objectName: "icloudSignIn"
                title: form.pane.busy ? "Checking…" : "Sign In"
                symbol: "arrow.right"
                enabled: form.pane.canAddICloud
                opacity: enabled ? 1 : 0.5
                onClicked: form.pane.addICloud()
            }
        }
    }
}
