import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: main
    objectName: "main"
    title: "Tidewick"
    width: 1380
    height: 860
    minimumWidth: 1080
    minimumHeight: 680
    visible: true
}
