import QtQuick
import Tessovar.Widgets

// A button of the update-server dialog, primary (amber) or secondary (outlined). The caller
// gives its element id as objectName.
Rectangle {
    id: button

    property string label
    property bool primary: false
    readonly property bool hovered: area.containsMouse

    signal clicked()

    implicitWidth: caption.implicitWidth + 32
    implicitHeight: caption.implicitHeight + 14
    color: primary ? (hovered ? Theme.lightAmber : Theme.amber)
                   : (hovered ? Theme.selectedRow : "transparent")
    border.width: primary ? 0 : 1
    border.color: Theme.secondaryBorder
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: button.clicked()

    Words {
        id: caption
        objectName: "label"
        anchors.centerIn: parent
        text: button.label
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: button.primary ? Theme.darkInk : Theme.text
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
