import QtQuick
import Tidewick.Compose
import Tidewick.Kit
import Tidewick.List

// The people offered for the focused recipient field, the highlighted one on the hover
// colour; a click takes a person and gives the keys back to the field.
Rectangle {
    id: list

    required property ComposeController controller
    // The field the list belongs to.
    property Item field: null
    property int which: ComposeController.To

    width: 420
    height: rows.implicitHeight + 12
    radius: 12
    color: Look.card
    border.width: 1
    border.color: Look.line
    clip: true
    visible: controller.suggestions.length > 0

    Column {
        id: rows
        y: 6
        width: parent.width
        Repeater {
            model: list.controller.suggestions
            delegate: Rectangle {
                id: row
                required property var modelData
                required property int index
                width: rows.width
                height: 48
                color: index === list.controller.pick ? Look.hover : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: modelData.name !== "" ? modelData.name : modelData.email
                Accessible.selected: index === list.controller.pick
                Accessible.onPressAction: take()

                function take() {
                    list.controller.take(index, list.which)
                    if (list.field)
                        list.field.forceActiveFocus()
                }

                Row {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 10
                    Avatar {
                        anchors.verticalCenter: parent.verticalCenter
                        size: 26
                        name: row.modelData.name !== "" ? row.modelData.name : row.modelData.email
                        email: row.modelData.email
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1
                        Text {
                            text: row.modelData.name !== "" ? row.modelData.name : row.modelData.email
                            textFormat: Text.PlainText
                            font.pixelSize: ViewPrefs.size(13.5)
                            font.weight: Font.Medium
                            color: ContrastText.primary
                            elide: Text.ElideRight
                            width: 330
                        }
                        Text {
                            visible: row.modelData.name !== ""
                            text: row.modelData.email
                            textFormat: Text.PlainText
                            font.pixelSize: ViewPrefs.size(12)
                            color: ContrastText.secondary
                            elide: Text.ElideRight
                            width: 330
                        }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    onEntered: list.controller.hover(row.index)
                    onClicked: row.take()
                }
            }
        }
    }
}
