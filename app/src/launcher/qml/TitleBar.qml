import QtQuick
import Tessovar.Widgets

// The screen's own title bar: dragging it moves the window; "—" minimises, "✕" closes.
Item {
    id: bar
    signal minimise()
    signal close()
    signal moveStarted()

    objectName: "titlebar"
    height: 40

    DragHandler {
        target: null
        onActiveChanged: if (active) bar.moveStarted()
    }

    Words {
        objectName: "title"
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        color: Theme.placeholderText
        font.pixelSize: 13
        font.weight: Font.DemiBold
        text: "TESSOVAR · лаунчер"
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter

        Repeater {
            model: [
                { id: "minimize", glyph: "—", name: "Свернуть" },
                { id: "close", glyph: "✕", name: "Закрыть" }
            ]
            delegate: Rectangle {
                id: control
                required property var modelData
                readonly property bool closes: modelData.id === "close"

                objectName: modelData.id
                width: 44
                height: 40
                color: area.containsMouse ? (closes ? Theme.closeHover : Theme.minimiseHover)
                                          : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: modelData.name
                Accessible.onPressAction: control.activate()

                function activate() {
                    if (closes)
                        bar.close()
                    else
                        bar.minimise()
                }

                Words {
                    anchors.centerIn: parent
                    color: Theme.mutedText
                    font.pixelSize: 13
                    text: control.modelData.glyph
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.LeftButton
                    onPressed: control.activate()
                }
            }
        }
    }
}
