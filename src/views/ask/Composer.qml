import QtQuick
import QtQuick.Controls
import Tidewick.Kit
import Tidewick.Ask

// The question field: Return sends, Shift or Option Return adds a line at the end; the
// round button stops a running answer or sends.
Rectangle {
    id: composer

    readonly property alias field: field

    implicitHeight: Math.max(field.height + 12, 42)
    radius: 21
    color: Look.pill
    border.width: 1
    border.color: field.activeFocus ? Qt.rgba(Look.blue.r, Look.blue.g, Look.blue.b, 0.5) : Look.line

    Flickable {
        id: scroller
        x: 16
        y: 6
        width: parent.width - 16 - 6 - 30 - 10
        // From one line to six, then it scrolls.
        height: Math.min(field.implicitHeight, field.lineHeight * 6 + 12)
        contentHeight: field.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        TextEdit {
            id: field
            objectName: "question"
            readonly property real lineHeight: font.pixelSize * 1.3
            width: scroller.width
            topPadding: 6
            bottomPadding: 6
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            font.pixelSize: ViewPrefs.size(14)
            color: ContrastText.primary
            selectionColor: Look.blue
            selectByMouse: true
            text: AskPage.draft
            Accessible.role: Accessible.EditableText
            Accessible.name: "Ask your inbox"
            Accessible.description: "Return sends, Shift Return starts a new line"
            onTextChanged: if (text !== AskPage.draft) AskPage.draft = text
            onCursorRectangleChanged: {
                if (cursorRectangle.y < scroller.contentY)
                    scroller.contentY = cursorRectangle.y
                else if (cursorRectangle.y + cursorRectangle.height > scroller.contentY + scroller.height)
                    scroller.contentY = cursorRectangle.y + cursorRectangle.height - scroller.height
            }
            Keys.onPressed: event => {
                if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                    return
                event.accepted = true
                AskPage.returnKey((event.modifiers & (Qt.ShiftModifier | Qt.AltModifier)) !== 0)
                field.cursorPosition = field.length
            }

            Text {
                anchors.fill: parent
                anchors.topMargin: parent.topPadding
                visible: field.length === 0
                text: "Ask about your mail…"
                textFormat: Text.PlainText
                font: field.font
                color: ContrastText.tertiary
                Accessible.ignored: true
            }
        }
    }

    AbstractButton {
        id: send
        objectName: "sendButton"
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 6
        width: 30
        height: 30
        opacity: AskPage.canSend ? 1 : 0.35
        Accessible.name: AskPage.running ? "Stop answering" : "Send question"
        onClicked: AskPage.button()
        background: Rectangle {
            radius: 15
            color: Look.ink
        }
        contentItem: SymbolIcon {
            symbol: AskPage.running ? "stop.fill" : "arrow.up"
            size: ViewPrefs.size(12)
            font.weight: Font.Bold
            color: Look.onInk
        }
    }

    // Asked for by the tab or a new chat: the field takes the keys, and the flag drops so
    // a later request is seen too.
    function takeFocus() {
        field.forceActiveFocus()
        AskPage.focusComposer = false
    }
    Connections {
        target: AskPage
        function onFocusComposerChanged() {
            if (AskPage.focusComposer)
                composer.takeFocus()
        }
    }
    Component.onCompleted: takeFocus()
}
