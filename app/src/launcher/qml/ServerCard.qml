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
    Accessible.description: root.launcher.serverSummary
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
                required property int index
                required text
                required lines
                required property int size
                required property color colour
                objectName: "server-line-" + index
                font.pixelSize: size
                color: colour
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.launcher.askServer()
    }
}
