import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Reader

// The selected message: its headers above the body.
Rectangle {
    id: card
    color: Look.card
    radius: 10
    border.color: Look.line
    clip: true

    Label {
        anchors.centerIn: parent
        visible: !Reader.shown
        text: "No message selected"
        color: ContrastText.tertiary
        font.pixelSize: ViewPrefs.size(14)
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.margins: 20
        visible: Reader.shown
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: scroller.width
            spacing: 10

            Label {
                width: parent.width
                text: Reader.subject
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: ContrastText.primary
                font.pixelSize: ViewPrefs.size(20)
                font.weight: Font.DemiBold
            }
            Label {
                width: parent.width
                text: Reader.from
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: ContrastText.primary
                font.pixelSize: ViewPrefs.size(13)
            }
            Label {
                width: parent.width
                text: (Reader.to !== "" ? "To " + Reader.to + " · " : "") + Reader.date
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: ContrastText.secondary
                font.pixelSize: ViewPrefs.size(12)
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Look.line
            }
            Label {
                width: parent.width
                visible: Reader.loading || Reader.error !== ""
                text: Reader.error !== "" ? Reader.error : "Loading…"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Reader.error !== "" ? Look.red : ContrastText.secondary
                font.pixelSize: ViewPrefs.size(13)
            }
            MessageBody {
                width: parent.width
                visible: Reader.html !== ""
                html: Reader.html
                blockRemote: Reader.blockRemote
                dark: Look.dark
                scroller: scroller
            }
        }
    }
}
