import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Settings

// Any IMAP server: the address (its servers looked up after a pause in typing), the
// password, the servers found, and the Advanced grid to change them.
AddCard {
    id: card

    property string email
    property var saved: ({})
    signal close()

    title: "Add other account"
    error: form.error
    action: form.action
    symbol: "arrow.right"
    goEnabled: form.canSignIn
    onCancel: card.close()
    onGo: form.signIn()

    OtherAccount {
        id: form
        onClosed: card.close()
    }
    Component.onCompleted: {
        form.start(email, saved)
        address.forceActiveFocus()
    }

    PillField {
        id: address
        objectName: "otherEmail"
        Layout.fillWidth: true
        placeholder: "you@example.com"
        text: form.email
        Accessible.name: "Email address"
        onTextEdited: form.email = text
        onAccepted: if (form.canSignIn) form.signIn()
    }
    PillField {
        objectName: "otherPassword"
        Layout.fillWidth: true
        secure: true
        placeholder: "Password or app password"
        text: form.password
        Accessible.name: "Password or app password"
        onTextEdited: form.password = text
        onAccepted: if (form.canSignIn) form.signIn()
    }
    Text {
        Layout.fillWidth: true
        visible: form.hint !== ""
        text: form.hint
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: ViewPrefs.size(12.5)
        color: ContrastText.secondary
    }
    RowLayout {
        visible: form.finding
        spacing: 8
        Pulse { size: 7; color: Look.blue }
        Text {
            text: "Looking up " + form.domain + "'s mail servers…"
            textFormat: Text.PlainText
            font.pixelSize: ViewPrefs.size(12.5)
            color: ContrastText.secondary
        }
    }
    Rectangle {
        objectName: "serverBox"
        Layout.fillWidth: true
        visible: !form.finding && form.hasServers
        implicitHeight: box.implicitHeight + 20
        radius: 10
        color: Look.pill
        RowLayout {
            id: box
            x: 10
            y: 10
            width: parent.width - 20
            spacing: 10
            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 18
                symbol: "server.rack"
                size: ViewPrefs.size(13)
                color: ContrastText.secondary
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                Text {
                    text: form.sourceText
                    textFormat: Text.PlainText
                    font.pixelSize: ViewPrefs.size(12.5)
                    font.weight: Font.Medium
                    color: ContrastText.primary
                }
                TextEdit {
                    objectName: "summary"
                    Layout.fillWidth: true
                    text: form.summary
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: ViewPrefs.size(12)
                    color: ContrastText.secondary
                }
                Text {
                    Layout.fillWidth: true
                    visible: form.help !== ""
                    text: form.help
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: ViewPrefs.size(12)
                    color: ContrastText.secondary
                }
                Text {
                    visible: form.helpLink !== ""
                    text: "Make an app password"
                    textFormat: Text.PlainText
                    font.pixelSize: ViewPrefs.size(12)
                    font.weight: Font.DemiBold
                    color: Look.ink
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: Qt.openUrlExternally(form.helpLink)
                    }
                }
            }
        }
    }
    Text {
        Layout.fillWidth: true
        visible: form.hostProblem !== ""
        text: form.hostProblem
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: ViewPrefs.size(12.5)
        color: ContrastText.secondary
    }
    Reveal {
        objectName: "advanced"
        title: "Advanced"
        open: form.advanced
        onOpenChanged: form.advanced = open
    }
    GridLayout {
        visible: form.advanced
        Layout.fillWidth: true
        columns: 4
        columnSpacing: 8
        rowSpacing: 8

        Text { text: "IMAP"; textFormat: Text.PlainText; font.pixelSize: ViewPrefs.size(12.5); font.weight: Font.Medium; color: ContrastText.secondary }
        PillField {
            objectName: "imapHost"
            Layout.fillWidth: true
            placeholder: "imap.example.com"
            text: form.imapHost
            Accessible.name: "IMAP server"
            onTextEdited: form.imapHost = text
        }
        PillField {
            objectName: "imapPort"
            Layout.preferredWidth: 70
            placeholder: "993"
            text: form.imapPort
            Accessible.name: "IMAP port"
            onTextEdited: form.imapPort = text
        }
        Text {
            text: "SSL/TLS"
            textFormat: Text.PlainText
            font.pixelSize: ViewPrefs.size(12.5)
            color: ContrastText.secondary
            ToolTip.text: "IMAP always uses SSL/TLS"
            HoverHandler { id: tlsHover }
            ToolTip.visible: tlsHover.hovered
        }

        Text { text: "SMTP"; textFormat: Text.PlainText; font.pixelSize: ViewPrefs.size(12.5); font.weight: Font.Medium; color: ContrastText.secondary }
        PillField {
            objectName: "smtpHost"
            Layout.fillWidth: true
            placeholder: "smtp.example.com"
            text: form.smtpHost
            Accessible.name: "SMTP server"
            onTextEdited: form.smtpHost = text
        }
        PillField {
            objectName: "smtpPort"
            Layout.preferredWidth: 70
            placeholder: "587"
            text: form.smtpPort
            Accessible.name: "SMTP port"
            onTextEdited: form.smtpPort = text
        }
        DMenu {
            objectName: "smtpSecurity"
            label: "SMTP security"
            target: form
            key: "smtpTLS"
            options: [
                { value: false, title: "STARTTLS", icon: { kind: "symbol", name: "lock" } },
                { value: true, title: "SSL/TLS", icon: { kind: "symbol", name: "lock.fill" } }
            ]
        }
    }
}
