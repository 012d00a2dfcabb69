import QtQuick
import Tessovar.Widgets

// The big play button. Busy, it shows a looping light fill under its label and neither lights
// up nor sinks, yet every click still reaches the caller, as the Enter key does: what a click
// means while something runs is the model's to decide. The fill's element id carries
// `launchCount`, so every new launch starts it over.
Item {
    id: play

    property string label
    property bool busy: false
    property int launchCount: 0
    readonly property bool hovered: !busy && area.containsMouse
    readonly property bool pressed: !busy && area.pressed

    signal clicked()

    objectName: "play"
    implicitWidth: Math.max(260, caption.implicitWidth + 60)
    implicitHeight: 64
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: play.clicked()

    // Pressed, the button sinks onto its bottom edge.
    Item {
        id: face
        objectName: "face"
        width: play.width
        height: play.height
        y: play.pressed ? 6 : 0

        BoxShadow {
            objectName: "glow"
            anchors.fill: parent
            color: Theme.playGlow
            // Pressing takes the hover's wider glow back.
            blur: play.hovered && !play.pressed ? 80 : 50
        }
        BoxShadow {
            objectName: "edge"
            anchors.fill: parent
            color: Theme.darkInk
            offsetY: play.pressed ? 2 : 8
            spread: 3
        }
        BoxShadow {
            objectName: "outline"
            anchors.fill: parent
            color: Theme.darkInk
            spread: 3
        }
        Rectangle {
            anchors.fill: parent
            clip: true
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.buttonOrange }
                GradientStop { position: 1; color: Theme.buttonOrangeLow }
            }

            Repeater {
                model: play.busy ? [play.launchCount] : []
                delegate: Rectangle {
                    required property int modelData
                    objectName: "fill-" + modelData
                    height: parent ? parent.height : 0
                    color: Theme.lightAmber

                    NumberAnimation on width {
                        from: 0
                        to: 260
                        duration: 900
                        loops: Animation.Infinite
                    }
                }
            }
            Words {
                id: caption
                objectName: "label"
                anchors.centerIn: parent
                text: play.label
                color: Theme.darkInk
                font.family: play.busy ? Theme.textFamily : Theme.titleFamily
                font.pixelSize: play.busy ? 15 : 30
                font.weight: play.busy ? Font.DemiBold : Font.Normal
            }
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: play.clicked()
    }
}
