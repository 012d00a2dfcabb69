import QtQuick
import Tessovar.Widgets

// The screen's own title bar: drag to move, "—" minimises, "✕" closes.
Item {
    id: bar
    signal minimise()
    signal close()
    signal moveStarted()

    height: 36

    DragHandler {
        target: null
        onActiveChanged: if (active) bar.moveStarted()
    }

    Text {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        color: Theme.mutedText
        font.pixelSize: 12
        font.letterSpacing: 2
        text: "TESSOVAR"
    }

    Row {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        Repeater {
            model: [
                { id: "minimise", glyph: "—" },
                { id: "close", glyph: "✕" }
            ]
            delegate: Rectangle {
                required property var modelData
                objectName: modelData.id
                width: 46
                height: bar.height
                color: area.containsMouse
                       ? (modelData.id === "close" ? "#C0392B" : "#22FFFFFF")
                       : "transparent"

                Text {
                    anchors.centerIn: parent
                    color: Theme.text
                    font.pixelSize: 13
                    text: modelData.glyph
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: modelData.id === "close" ? bar.close() : bar.minimise()
                }
            }
        }
    }
}
