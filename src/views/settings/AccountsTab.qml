import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs
import Tidewick.Kit
import Tidewick.Settings

// The Accounts pane: the signed-in accounts, their identity, the add forms and buttons,
// and the one-time Google guide. Its state lives in AccountsPane.
Flickable {
    id: tab

    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 36
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

    AccountsPane { id: accountsPane }

    ColumnLayout {
        id: column
        x: 28
        y: 18
        width: Math.max(0, Math.min(680, tab.width - 56))
        spacing: 16

        // The account list.
        Rectangle {
            objectName: "accountList"
            Layout.fillWidth: true
            visible: accountsPane.rows.length > 0
            implicitHeight: list.implicitHeight
            radius: 14
            color: Look.card
            border.width: 1
            border.color: Look.line
            Column {
                id: list
                width: parent.width
                Repeater {
                    model: accountsPane.rows
                    delegate: AccountRow {
                        required property var modelData
                        required property int index
                        width: list.width
                        row: modelData
                        pane: accountsPane
                        last: index === accountsPane.rows.length - 1
                    }
                }
            }
        }

        AccountIdentity { Layout.fillWidth: true }

        ICloudForm {
            Layout.fillWidth: true
            visible: accountsPane.addingICloud
            pane: accountsPane
        }

        Loader {
            objectName: "addForm"
            Layout.fillWidth: true
            active: accountsPane.adding !== ""
            visible: active
            sourceComponent: accountsPane.adding === "outlook" ? outlook : other
        }
        Component {
            id: other
            OtherAccountForm {
                email: accountsPane.addEmail
                saved: accountsPane.savedServers
                onClose: accountsPane.closeForm()
            }
        }
        Component {
            id: outlook
            OutlookForm {
                email: accountsPane.addEmail
                onClose: accountsPane.closeForm()
            }
        }

        TextEdit {
            objectName: "paneError"
            Layout.fillWidth: true
            visible: accountsPane.error !== ""
            text: accountsPane.error
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: ViewPrefs.size(12.5)
            color: Look.red
        }

        Text {
            Layout.fillWidth: true
            visible: accountsPane.demo
            text: "Showing sample mail. Add an account to see yours."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: ViewPrefs.size(12.5)
            color: ContrastText.secondary
        }

        // The add buttons, at the trailing edge.
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            SoftButton {
                objectName: "addOther"
                title: "Add other account"
                symbol: "envelope"
                enabled: !accountsPane.busy && accountsPane.adding === ""
                ToolTip.visible: hovered
                ToolTip.text: "Yahoo, Fastmail, AOL, Zoho, GMX or any IMAP server"
                onClicked: accountsPane.addOther()
            }
            SoftButton {
                objectName: "addOutlook"
                title: "Add Outlook"
                symbol: "building.2"
                enabled: !accountsPane.busy && accountsPane.adding === ""
                onClicked: accountsPane.addOutlook()
            }
            SoftButton {
                objectName: "addICloud"
                title: "Add iCloud"
                symbol: "icloud"
                enabled: !accountsPane.busy && !accountsPane.addingICloud
                onClicked: accountsPane.openICloud()
            }
            InkButton {
                objectName: "addGmail"
                title: accountsPane.busy ? "Waiting for Google…" : "Add Gmail"
                symbol: "plus"
                enabled: !accountsPane.busy && accountsPane.hasClient
                opacity: accountsPane.hasClient ? 1 : 0.45
                ToolTip.visible: hovered && !accountsPane.hasClient
                ToolTip.text: "Finish the Google setup below first"
                onClicked: accountsPane.addGmail()
            }
        }

        Reveal {
            objectName: "googleSetup"
            title: accountsPane.setupTitle
            open: accountsPane.showSetup
            onOpenChanged: accountsPane.showSetup = open
        }
        GoogleGuide {
            Layout.fillWidth: true
            Layout.topMargin: -8
            visible: accountsPane.showSetup
            pane: accountsPane
        }
    }
}
