import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Settings
import Tidewick.Time

// The General pane: the default mail app, the tray icon, replying and the list, and the
// out-of-office reply.
SettingsPage {
    id: tab

    property alias prefs: settings.prefs

    PaneSettings { id: settings }
    GeneralPane { id: general }

    // The user may have changed the default elsewhere meanwhile.
    onVisibleChanged: if (visible) general.reread()

    SettingsGroup {
        SettingRow {
            objectName: "defaultRow"
            title: "Default mail app"
            detail: general.detail
            Item {
                implicitWidth: general.isDefault ? isDefaultLabel.implicitWidth : makeDefault.implicitWidth
                implicitHeight: general.isDefault ? isDefaultLabel.implicitHeight : makeDefault.implicitHeight
                Row {
                    id: isDefaultLabel
                    objectName: "isDefault"
                    visible: general.isDefault
                    spacing: 4
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "checkmark.circle.fill"
                        size: ViewPrefs.size(13) * 1.2
                        color: Look.green
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Tidewick"
                        textFormat: Text.PlainText
                        font.pixelSize: ViewPrefs.size(13)
                        font.weight: Font.Medium
                        color: Look.green
                    }
                }
                SoftButton {
                    id: makeDefault
                    objectName: "makeDefault"
                    visible: !general.isDefault
                    title: "Make Tidewick the default mail app"
                    symbol: "envelope"
                    onClicked: general.makeDefault()
                }
            }
        }
        SettingRow {
            title: "Show in the tray"
            detail: "The unread count, the five newest unread messages and Compose."
            last: true
            DSwitch { objectName: "menuBarExtra"; label: "Show in the tray"; target: tab.prefs; key: "menuBarExtra" }
        }
    }

    GeneralExtras { prefs: tab.prefs }

    SettingsGroup {
        title: "Out of office"
        footer: "Tidewick answers new mail from people while it is open on this computer, once a week per sender. Mailing lists, newsletters, automated senders and spam get nothing. It turns itself off after the last day."
        SettingRow {
            title: "Reply while I'm away"
            detail: tab.prefs.vacationOn ? "On until the end of the day below." : "Off."
            last: !tab.prefs.vacationOn
            DSwitch { objectName: "vacationOn"; label: "Reply while I'm away"; target: tab.prefs; key: "vacationOn" }
        }
        SettingRow {
            visible: tab.prefs.vacationOn
            title: "Last day away"
            detail: "Replies stop after this day."
            DayPill {
                objectName: "lastDay"
                width: 300
                height: 30
                label: "Last day away"
                date: settings.lastDay
                onEdited: value => settings.lastDay = value
            }
        }
        Column {
            visible: tab.prefs.vacationOn
            x: 16
            width: parent.width - 32
            topPadding: 12
            bottomPadding: 12
            spacing: 8
            PillField {
                objectName: "vacationSubject"
                width: parent.width
                placeholder: "Subject"
                text: tab.prefs.vacationSubject
                onTextEdited: tab.prefs.vacationSubject = text
            }
            Rectangle {
                width: parent.width
                height: Math.max(90, body.implicitHeight + 16)
                radius: 10
                color: Look.pill
                border.width: 1
                border.color: Look.line
                TextArea {
                    id: body
                    objectName: "vacationBody"
                    anchors.fill: parent
                    anchors.margins: 8
                    padding: 0
                    background: null
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font.pixelSize: ViewPrefs.size(13)
                    color: ContrastText.primary
                    text: tab.prefs.vacationBody
                    onTextChanged: if (text !== tab.prefs.vacationBody) tab.prefs.vacationBody = text
                    Accessible.name: "Out of office message"
                }
            }
        }
    }
}
