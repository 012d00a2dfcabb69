import QtQuick
import Tessovar.Widgets
import Tessovar.Launcher

// The friends' server: a dot and lines computed by the model. A click anywhere asks again.
Item {
    id: root
    required property Launcher launcher

    objectName: "server-card"
    implicitHeight: card.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: "Сервер друзей"
    Accessible.description: lines.count > 0 ? root.launcher.serverLines[0].text : ""
    Accessible.onPressAction: root.launcher.askServer()

    Card {
        id: card
        width: root.width

        CardHeader {
            title: "Сервер друзей"
            dot: root.launcher.serverDot
        }
        Repeater {
            id: lines
            model: root.launcher.serverLines
            delegate: TextLine {
                required property var modelData
                required property int index
                objectName: "server-line-" + index
                text: modelData.text
                font.pixelSize: modelData.size
                lines: modelData.lines
                color: modelData.colour
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.launcher.askServer()
    }
}
