import QtQuick
import Tidewick.Main

Item {
    id: root
}
