import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs
import Tidewick.Kit
import Tidewick.Settings

// The one-time Google Cloud guide: make a project and a Desktop app OAuth client, then
// install the client file it downloads.
Rectangle {
    id: guide

    property AccountsPane pane
    readonly property string console: "https://console.cloud.google.com"

    implicitHeight: steps.implicitHeight + 28
    radius: 12
    color: Look.pill

    FilePicker {
        id: chooser
        title: "Choose Client JSON"
        nameFilters: ["JSON files (*.json)"]
        onAccepted: guide.pane.choose(selectedFile)
    }

    ColumnLayout {
        id: steps
        x: 14
        y: 14
        width: guide.width - 28
        spacing: 12

        SetupStep {
            Layout.fillWidth: true
            n: 1; title: "Create a project"; detail: "Any name, e.g. Tidewick."
            link: guide.console + "/projectcreate"
        }
        SetupStep {
            Layout.fillWidth: true
            n: 2; title: "Enable the Gmail API"; detail: "Pick your new project at the top, then Enable."
            link: guide.console + "/apis/library/gmail.googleapis.com"
        }
        ColumnLayout {
            spacing: 6
            SetupStep {
                Layout.fillWidth: true
                n: 3; title: "Branding"
                detail: "Get started: app name Tidewick, your email as support and contact email, Audience External. Then under App domain paste these two links (Google needs them to publish the app in step 5):"
                link: guide.console + "/auth/branding"
            }
            CopyRow { label: "Home page"; value: "https://tidewick.app/tidewick/" }
            CopyRow { label: "Privacy policy"; value: "https://tidewick.app/tidewick/privacy/" }
        }
        ColumnLayout {
            spacing: 6
            SetupStep {
                Layout.fillWidth: true
                n: 4; title: "Data access"
                detail: "Add or remove scopes › paste this under Manually add scopes › Add to table › Update › Save."
                link: guide.console + "/auth/scopes"
            }
            CopyRow { value: "https://www.googleapis.com/auth/gmail.modify" }
        }
        SetupStep {
            Layout.fillWidth: true
            n: 5; title: "Audience"
            detail: "Click Publish app › In production, so you never have to sign in again (in Testing, Google signs you out every 7 days). No need to submit for verification: Google shows a one-time \"hasn't verified this app\" warning per account (Advanced › Go to Tidewick), which is fine because you are the only user."
            link: guide.console + "/auth/audience"
        }
        SetupStep {
            Layout.fillWidth: true
            n: 6; title: "Clients"; detail: "Create client › Application type Desktop app › Create › Download JSON."
            link: guide.console + "/auth/clients/create"
        }
        RowLayout {
            spacing: 8
            Text {
                Layout.preferredWidth: 22
                horizontalAlignment: Text.AlignRight
                text: "7."
                textFormat: Text.PlainText
                font.pixelSize: ViewPrefs.size(13)
                font.weight: Font.DemiBold
                color: ContrastText.primary
            }
            InkButton {
                objectName: "findInDownloads"
                title: "Find It in Downloads"
                onClicked: guide.pane.findInDownloads()
            }
            SoftButton {
                title: "Choose Client JSON…"
                onClicked: chooser.choose()
            }
            Row {
                visible: guide.pane.hasClient
                spacing: 4
                SymbolIcon {
                    symbol: "checkmark.circle.fill"
                    size: ViewPrefs.size(12.5)
                    color: "green"
                }
                Text { text: "Ready"; textFormat: Text.PlainText; color: "green"; font.pixelSize: ViewPrefs.size(12.5) }
            }
        }
    }

    component CopyRow: RowLayout {
        property string label
        property string value
        Layout.leftMargin: 30
        spacing: 8
        Text {
            visible: parent.label !== ""
            text: parent.label + ":"
            textFormat: Text.PlainText
            font.pixelSize: ViewPrefs.size(12.5)
            color: ContrastText.secondary
        }
        TextEdit {
            text: parent.value
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            font.family: "monospace"
            font.pixelSize: ViewPrefs.size(12)
            color: ContrastText.primary
        }
        CopyButton {
            text: parent.value
            title: "Copy"
            Accessible.name: "Copy " + (parent.label !== "" ? parent.label : "scope")
        }
    }
}
