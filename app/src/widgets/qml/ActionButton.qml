import QtQuick
import Tessovar.Widgets

// A small text button, primary (orange) or secondary (outlined). The caller gives its element
// id as objectName.
Rectangle {
    id: button

    property string label
    property bool primary: false
    readonly property bool hovered: area.containsMouse

    signal clicked()

    implicitWidth: caption.implicitWidth + 28
    implicitHeight: caption.implicitHeight + 10
    color: primary ? (hovered ? Theme.lightAmber : Theme.buttonOrange) : "transparent"
    border.width: primary ? 0 : 1
    border.color: hovered ? Theme.secondaryBorderHover : Theme.secondaryBorder
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: button.clicked()

    Words {
        id: caption
        objectName: "label"
        anchors.centerIn: parent
        text: button.label
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: button.primary ? Theme.darkInk : (button.hovered ? Theme.text : Theme.mutedText)
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
