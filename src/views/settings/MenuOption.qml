import QtQuick

// One option of a drop-down: the value it selects (unique within its menu), the title
// shown, and its icon (a MenuIcon, or null for none). Plain objects with the same
// fields serve as well.
QtObject {
    property var value
    property string title
    property var icon: null
}
