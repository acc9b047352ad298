import QtQuick
import QtQuick.Controls

// The main window's menu bar: the menus come from the command table, in its order.
MenuBar {
    id: bar
    Instantiator {
        model: commands.menus
        delegate: CommandMenu {
            menuData: modelData
        }
        onObjectAdded: (index, menu) => bar.insertMenu(index, menu)
        onObjectRemoved: (index, menu) => bar.removeMenu(menu)
    }
}
