import QtQuick
import Tidewick.Kit
import Tidewick.List

// A person's picture: initials on a pastel circle whose hue the address fixes, or the
// sender's organisation logo once it has loaded; a small dot names the account.
Item {
    id: avatar

    property string name
    property string email
    // The account's colour, or "transparent" for no account dot.
    property color account: "transparent"
    property real size: 38

    readonly property real hue: MailList.hue(email)
    readonly property bool showsLogo: logo.status === Image.Ready

    width: size
    height: size
    Accessible.ignored: true

    LogoLookup {
        id: lookup
        email: avatar.email
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: avatar.showsLogo ? "white" : Qt.hsva(avatar.hue, 0.32, 0.93, 1)
    }

    Text {
        objectName: "initials"
        anchors.centerIn: parent
        visible: !avatar.showsLogo
        text: MailList.initials(avatar.name)
        textFormat: Text.PlainText
        font.pixelSize: 0.36 * avatar.size
        font.weight: Font.DemiBold
        color: Qt.hsva(avatar.hue, 0.7, 0.45, 1)
    }

    // The provider hands the logo already clipped to the circle, inset by a tenth.
    Image {
        id: logo
        anchors.fill: parent
        source: lookup.source
        sourceSize.width: Math.ceil(avatar.size * 2)
        sourceSize.height: Math.ceil(avatar.size * 2)
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
        visible: avatar.showsLogo
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.color: Look.line
        border.width: 1
    }

    Rectangle {
        visible: avatar.account.a > 0
        width: 0.3 * avatar.size
        height: width
        radius: width / 2
        x: avatar.size - width + 2
        y: avatar.size - height + 2
        color: avatar.account
        border.color: Look.card
        border.width: 2
    }
}
