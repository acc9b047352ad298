import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Settings

// Outlook.com and Microsoft 365: the one-time Azure registration, its application id,
// and the Microsoft sign-in in the browser.
AddCard {
    id: card

    property string email
    signal close()

    title: "Add Outlook or Microsoft 365"
    error: form.error
    action: form.action
    symbol: "arrow.up.right"
    goEnabled: form.canSignIn
    onCancel: card.close()
    onGo: form.signIn()

    OutlookAccount {
        id: form
        onClosed: card.close()
    }
    Component.onCompleted: form.start(email)

    Text {
        Layout.fillWidth: true
        text: "Microsoft asks each mail app for an app registration of its own. Yours is free and takes about five minutes, once."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: ViewPrefs.size(12.5)
        color: ContrastText.secondary
    }
    Reveal {
        title: form.setupTitle
        open: form.showSetup
        onOpenChanged: form.showSetup = open
    }
    Rectangle {
        Layout.fillWidth: true
        visible: form.showSetup
        implicitHeight: steps.implicitHeight + 24
        radius: 10
        color: Look.pill
        ColumnLayout {
            id: steps
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 12
            SetupStep {
                Layout.fillWidth: true
                n: 1
                title: "New registration"
                detail: "portal.azure.com › App registrations › New registration. Name it Tidewick."
                link: "https://portal.azure.com/#view/Microsoft_AAD_RegisteredApps/ApplicationsListBlade"
            }
            SetupStep {
                Layout.fillWidth: true
                n: 2
                title: "Who can sign in"
                detail: "Supported account types: accounts in any organizational directory and personal Microsoft accounts (work, school and personal)."
            }
            SetupStep {
                Layout.fillWidth: true
                n: 3
                title: "Redirect URI"
                detail: "Platform: Mobile and desktop applications. Paste this, then Register:"
                copy: form.redirect
            }
            SetupStep {
                Layout.fillWidth: true
                n: 4
                title: "API permissions"
                detail: "Add a permission › Microsoft Graph › Delegated permissions: tick these three › Add permissions."
                copy: form.permissions
            }
            SetupStep {
                Layout.fillWidth: true
                n: 5
                title: "Application (client) ID"
                detail: "On the app's Overview page, copy the Application (client) ID and paste it here."
            }
            PillField {
                Layout.fillWidth: true
                Layout.leftMargin: 30
                placeholder: "00000000-0000-0000-0000-000000000000"
                text: form.clientID
                Accessible.name: "Application (client) ID"
                onTextEdited: form.clientID = text
            }
        }
    }
    PillField {
        objectName: "outlookEmail"
        Layout.fillWidth: true
        placeholder: "you@outlook.com"
        text: form.email
        Accessible.name: "Email address"
        onTextEdited: form.email = text
    }
}
