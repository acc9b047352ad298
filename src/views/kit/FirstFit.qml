import QtQuick
import Tidewick.Kit

// Shows the first of its forms (widest first) that fits its width; the last when none
// does. Every form is made so that its width is known; only the chosen one is visible.
Item {
    id: fit

    default property list<Component> forms
    readonly property var widths: {
        const all = []
        for (let i = 0; i < holder.count; ++i) {
            const loader = holder.itemAt(i)
            all.push(loader && loader.item ? loader.item.implicitWidth : 0)
        }
        return all
    }
    readonly property int chosen: Kit.firstFit(widths, width)
    readonly property Item current: chosen >= 0 && holder.itemAt(chosen) ? holder.itemAt(chosen).item : null

    implicitWidth: widths.length > 0 ? widths[0] : 0
    implicitHeight: current ? current.implicitHeight : 0

    Repeater {
        id: holder
        model: fit.forms.length
        Loader {
            required property int index
            sourceComponent: fit.forms[index]
            visible: index === fit.chosen
            height: fit.height
        }
    }
}
