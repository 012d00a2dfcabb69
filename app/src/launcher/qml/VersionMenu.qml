import QtQuick
import Tessovar.Widgets
import Tessovar.Launcher

// The version menu over the whole screen: an invisible backdrop that closes it, and the list,
// opening upward 8 px above the picker.
Item {
    id: menuLayer
    required property Launcher launcher
    required property Item picker

    objectName: "menu-layer"

    MouseArea {
        objectName: "menu-backdrop"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onPressed: menuLayer.launcher.closeMenu()
        Accessible.role: Accessible.Button
        Accessible.name: "Закрыть список версий"
        Accessible.onPressAction: menuLayer.launcher.closeMenu()
    }
    Rectangle {
        id: menu
        readonly property point corner: menuLayer.picker.mapToItem(menuLayer, 0, 0)

        objectName: "menu"
        x: corner.x
        y: corner.y - 8 - height
        width: 320
        height: Math.min(360, list.contentHeight + 12)
        color: Theme.menuBackground
        border.width: 1
        border.color: Theme.pickerBorder
        Accessible.role: Accessible.List
        Accessible.name: "Версии"

        ListView {
            id: list
            x: 6
            y: 6
            width: parent.width - 12
            height: parent.height - 12
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: menuLayer.launcher.versions
            delegate: Rectangle {
                id: row
                required property int index
                required property versionLook look
                required property string trailing
                required property bool selected

                objectName: "version-" + index
                width: ListView.view.width
                height: versionRow.implicitHeight
                color: selected ? Theme.selectedRow : "transparent"
                Accessible.role: Accessible.ListItem
                Accessible.name: look.number + " " + look.title
                Accessible.selected: selected
                Accessible.onPressAction: menuLayer.launcher.chooseVersion(index)

                VersionRow {
                    id: versionRow
                    width: parent.width
                    version: row.look
                    trailing: row.trailing
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: menuLayer.launcher.chooseVersion(row.index)
                }
            }
        }
    }
}
