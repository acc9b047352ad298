import QtQuick

// What stands before an option's title: a symbol by name, a domain's logo, a dot of a
// colour, or nothing. `kind` is "symbol", "logo", "dot" or "none"; `name` is the symbol
// name or the domain. Plain objects with the same fields serve as well.
QtObject {
    property string kind: "none"
    property string name
    property color color: "transparent"

    function equals(other) {
        if (!other)
            return kind === "none"
        if (kind !== other.kind)
            return false
        if (kind === "dot")
            return Qt.colorEqual(color, other.color)
        return kind === "none" || name === other.name
    }
}
