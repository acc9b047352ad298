pragma Singleton
import QtQml
import Tidewick.Kit

// The preferences as views read them. size() reads textScale as a property, so a binding
// that calls it depends on the factor and follows a change at once; a call straight into
// C++ would leave each font at the size its view was made with.
QtObject {
    readonly property real textScale: ViewPrefsSource.textScale
    readonly property bool buttonLabels: ViewPrefsSource.buttonLabels
    readonly property int desktopPixels: ViewPrefsSource.desktopPixels

    // A base size in logical pixels times the factor (already held within its range).
    function size(base: real): real {
        return base * textScale
    }
}
