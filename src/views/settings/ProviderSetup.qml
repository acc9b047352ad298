import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Settings

// The set-up of one AI provider inside the AI pane: its server address and model, its key
// (kept in the keyring), or where its command-line tool is; then a test request.
Rectangle {
    id: setup

    property string provider
    property QtObject prefs: null
    readonly property alias panel: panel
    // A key was saved or removed.
    signal changed()

    implicitHeight: column.implicitHeight + 24
    radius: 10
    color: Qt.rgba(Look.pill.r, Look.pill.g, Look.pill.b, 0.6)

    ProviderPanel {
        id: panel
        provider: setup.provider
        prefs: setup.prefs
        onStored: setup.changed()
    }
    Component.onCompleted: panel.load()

    // One line: the title with its help under it, and the control at the trailing side.
    component Line: RowLayout {
        id: line
        property string title
        property string help
        default property alias control: holder.data
        Layout.fillWidth: true
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: line.title
                textFormat: Text.PlainText
                font.pixelSize: ViewPrefs.size(13)
                font.weight: Font.Medium
                color: ContrastText.primary
            }
            Text {
                Layout.fillWidth: true
                visible: line.help !== ""
                text: line.help
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: ViewPrefs.size(12)
                color: ContrastText.secondary
            }
        }
        Item { Layout.preferredWidth: 8 }
        Item {
            id: holder
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: children.length > 0 ? children[0].implicitWidth : 0
            implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
        }
    }

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: setup.width - 24
        spacing: 10

        Line {
            visible: setup.provider === "compatible"
            title: "Base URL"
            help: "Ollama http://localhost:11434/v1 · LM Studio http://localhost:1234/v1"
            PillField {
                objectName: "baseURL"
                implicitWidth: 240
                placeholder: "http://localhost:11434/v1"
                text: setup.prefs ? setup.prefs.aiBaseURL : ""
                onTextEdited: setup.prefs.aiBaseURL = text
            }
        }
        Line {
            visible: panel.usesAPI
            title: "Model"
            PillField {
                objectName: "model"
                implicitWidth: 240
                placeholder: panel.modelPlaceholder
                text: panel.model
                onTextEdited: panel.model = text
            }
        }
        Line {
            visible: panel.usesAPI
            title: setup.provider === "compatible" ? "API key (optional)" : "API key"
            help: panel.hasKey ? "Saved in your keyring." : "Kept in your keyring, never in settings files."
            Row {
                spacing: 8
                PillField {
                    objectName: "key"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 180
                    secure: true
                    placeholder: panel.hasKey ? "Replace key" : "Paste your key"
                    text: panel.key
                    onTextEdited: panel.key = text
                    Accessible.name: panel.title + " key"
                }
                SoftButton {
                    objectName: "save"
                    anchors.verticalCenter: parent.verticalCenter
                    title: "Save"
                    symbol: "checkmark"
                    enabled: panel.canSave
                    onClicked: panel.save()
                }
                AbstractButton {
                    objectName: "remove"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: panel.hasKey
                    text: "Remove"
                    onClicked: panel.remove()
                    contentItem: Text {
                        text: "Remove"
                        textFormat: Text.PlainText
                        font.pixelSize: ViewPrefs.size(12.5)
                        font.weight: Font.Medium
                        color: Qt.rgba(Look.red.r, Look.red.g, Look.red.b, 0.85)
                    }
                    background: null
                }
            }
        }
        Text {
            objectName: "keyError"
            Layout.fillWidth: true
            visible: panel.keyError !== ""
            text: panel.keyError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: ViewPrefs.size(12)
            color: Look.red
        }
        Line {
            visible: !panel.usesAPI
            title: panel.toolPath !== "" ? "Installed" : "Not installed"
            help: panel.toolHelp
            Text {
                visible: panel.toolPath !== ""
                width: Math.min(implicitWidth, 240)
                text: panel.toolPath
                textFormat: Text.PlainText
                elide: Text.ElideLeft
                maximumLineCount: 1
                font.pixelSize: ViewPrefs.size(12)
                color: ContrastText.secondary
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            SoftButton {
                objectName: "test"
                Layout.alignment: Qt.AlignTop
                symbol: "bolt.horizontal"
                title: panel.testing ? "Testing…" : "Test"
                busy: panel.testing
                enabled: !panel.testing
                onClicked: panel.test()
            }
            TextEdit {
                id: result
                objectName: "result"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                // At most three lines show.
                Layout.maximumHeight: Math.ceil(metrics.lineSpacing * 3)
                clip: true
                visible: panel.hasResult
                text: panel.resultText
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.pixelSize: ViewPrefs.size(12.5)
                color: panel.resultOk ? Look.green : Look.red
                FontMetrics { id: metrics; font: result.font }
            }
        }
    }
}
