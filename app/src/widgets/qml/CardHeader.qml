import QtQuick
import QtQuick.Layouts
import Tessovar.Widgets

// A card's title row, led by a glowing square dot when a dot colour is given.
RowLayout {
    id: header

    property string title
    // Transparent means no dot.
    property color dot: "transparent"

    width: parent ? parent.width : implicitWidth
    spacing: 10

    Item {
        objectName: "dot"
        visible: header.dot.a > 0
        Layout.preferredWidth: 10
        Layout.preferredHeight: 10
        Layout.alignment: Qt.AlignVCenter

        BoxShadow {
            anchors.fill: parent
            color: header.dot
            blur: 10
        }
        Rectangle {
            anchors.fill: parent
            color: header.dot
        }
    }
    Words {
        objectName: "title"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        text: header.title
        font.family: Theme.titleFamily
        font.pixelSize: 22
        lineHeight: 26
        wrapMode: Text.Wrap
    }
}
