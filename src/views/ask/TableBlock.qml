import QtQuick
import QtQuick.Layouts
import Tidewick.Kit
import Tidewick.Ask

// An answer's table: a header, the rows between thin lines and, under a heavier line, the
// computed total; a column whose first cell is an amount is aligned to the trailing edge.
Rectangle {
    id: block

    // AskParts::part of a table: columns, rows, total, hasTotal, trailing, label.
    property var table

    // Every line of the grid in order: a rule or a row of cells.
    readonly property var lines: {
        const list = [{ rule: "", cells: table.columns, weight: "header" }]
        for (const row of table.rows)
            list.push({ rule: "line" }, { rule: "", cells: row, weight: "row" })
        if (table.hasTotal)
            list.push({ rule: "ink" }, { rule: "", cells: table.total, weight: "total" })
        return list
    }

    implicitWidth: grid.implicitWidth + 28
    implicitHeight: grid.implicitHeight
    radius: 12
    color: Look.card
    border.width: 1
    border.color: Look.line
    Accessible.role: Accessible.Table
    Accessible.name: table.label

    GridLayout {
        id: grid
        x: 14
        width: parent.width - 28
        columns: block.table.columns.length
        columnSpacing: 18
        rowSpacing: 0

        Repeater {
            model: block.lines
            delegate: Repeater {
                id: line
                required property var modelData
                model: modelData.rule !== "" ? 1 : block.table.columns.length
                delegate: Item {
                    id: cell
                    required property int index
                    readonly property bool rule: line.modelData.rule !== ""
                    readonly property bool trailing: !rule && block.table.trailing[index] === true
                    Layout.columnSpan: rule ? block.table.columns.length : 1
                    Layout.fillWidth: true
                    Layout.preferredHeight: rule ? 1 : text.implicitHeight + (line.modelData.weight === "row" ? 14 : 16)
                    Layout.preferredWidth: rule ? 0 : text.implicitWidth
                    Rectangle {
                        visible: cell.rule
                        anchors.fill: parent
                        color: line.modelData.rule === "ink" ? Qt.rgba(Look.ink.r, Look.ink.g, Look.ink.b, 0.4) : Look.line
                    }
                    TextEdit {
                        id: text
                        visible: !cell.rule
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.left: cell.trailing ? undefined : parent.left
                        anchors.right: cell.trailing ? parent.right : undefined
                        width: Math.min(implicitWidth, parent.width)
                        readOnly: true
                        selectByMouse: true
                        text: cell.rule ? "" : (line.modelData.cells[cell.index] ?? "")
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        horizontalAlignment: cell.trailing ? Text.AlignRight : Text.AlignLeft
                        font.pixelSize: ViewPrefs.size(line.modelData.weight === "header" ? 12 : 13.5)
                        font.weight: line.modelData.weight === "row" ? Font.Normal : Font.DemiBold
                        color: line.modelData.weight === "header" ? ContrastText.secondary : ContrastText.primary
                    }
                }
            }
        }
    }
}
