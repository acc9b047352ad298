import QtQuick
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.List as List

// One person under the invite field: avatar, name and address; the pointer highlights
// it and a click takes it.
Rectangle {
    id: row

    // {name, email}
    property var person: ({})
    property bool highlighted: false
    readonly property string shownName: person.name ? person.name : (person.email || "")
    signal hovered()
    signal taken()

    implicitHeight: line.implicitHeight + 12
    color: highlighted ? Look.hover : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: shownName + (person.name ? ", " + person.email : "")
    Accessible.selected: highlighted
    Accessible.onPressAction: row.taken()

    RowLayout {
        id: line
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        List.Avatar {
            name: row.shownName
            email: row.person.email || ""
            size: 24
        }
        Column {
            Layout.fillWidth: true
            spacing: 1
            Text {
                width: parent.width
                text: row.shownName
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: ViewPrefs.size(13)
                font.weight: Font.Medium
                color: ContrastText.primary
            }
            Text {
                visible: !!row.person.name
                width: parent.width
                text: row.person.email || ""
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: ViewPrefs.size(11.5)
                color: ContrastText.secondary
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onEntered: row.hovered()
        onClicked: row.taken()
    }
}
