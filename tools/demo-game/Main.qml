import QtQuick
import QtQuick.Window

// The demo game's one window: a night sky over the project's own terrain strip, and a card
// saying which version runs and what became of the world. All texts come from C++.
Window {
    id: window
    required property string versionText
    required property string worldText
    required property string playsText
    required property string statusText
    required property string statusColour

    width: 640
    height: 400
    minimumWidth: 480
    minimumHeight: 320
    title: "TESSOVAR — демо-игра"
    color: "#070918"
    visible: true

    FontLoader { id: pixelFont; source: "qrc:/demo/fonts/Tiny5-Regular.ttf" }
    FontLoader { id: textFont; source: "qrc:/demo/fonts/Onest-Regular.ttf" }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#05061A" }
            GradientStop { position: 0.7; color: "#18204A" }
            GradientStop { position: 1.0; color: "#263061" }
        }
    }

    // Fixed stars: a small linear congruential walk, so every start looks the same.
    Repeater {
        model: 48
        Rectangle {
            required property int index
            readonly property int seed: (index * 7919 + 104729) % 65521
            x: (seed * 31) % window.width
            y: (seed * 17) % Math.round(window.height * 0.55)
            width: index % 5 === 0 ? 3 : 2
            height: width
            color: index % 3 === 0 ? "#FFF2C8" : "#C8D2FF"
            opacity: 0.45 + (index % 4) * 0.15
        }
    }

    // A blocky moon: a pale square with a shaded corner.
    Rectangle {
        x: window.width - 72
        y: 24
        width: 48
        height: 48
        color: "#EEE8CF"
        Rectangle { x: 28; y: 8; width: 12; height: 12; color: "#D4CDAE" }
        Rectangle { x: 8; y: 28; width: 8; height: 8; color: "#D4CDAE" }
    }

    // Only the strip's upper part shows: the hills and their grass, not the deep caves.
    Image {
        y: window.height - 230
        anchors.horizontalCenter: parent.horizontalCenter
        height: 320
        fillMode: Image.PreserveAspectFit
        smooth: false
        source: "qrc:/demo/tex/panorama@1.png"
    }

    Rectangle {
        objectName: "card"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 24
        width: Math.min(parent.width - 48, 480)
        height: info.implicitHeight + 40
        radius: 6
        color: "#CC0B0D1E"
        border.color: "#3A3F6E"

        Column {
            id: info
            anchors.fill: parent
            anchors.margins: 20
            spacing: 8

            Text {
                objectName: "title"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                color: "#FFD66B"
                font.family: pixelFont.name
                font.pixelSize: 32
                text: "TESSOVAR"
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                color: "#8F8AA0"
                font.family: textFont.name
                font.pixelSize: 13
                text: "демо-игра"
            }
            Item { width: 1; height: 4 }
            Text {
                objectName: "version"
                color: "#EFE6D2"
                font.family: textFont.name
                font.pixelSize: 18
                text: window.versionText
            }
            Text {
                objectName: "world"
                color: "#EFE6D2"
                font.family: textFont.name
                font.pixelSize: 15
                text: window.worldText
            }
            Text {
                objectName: "plays"
                color: "#EFE6D2"
                font.family: textFont.name
                font.pixelSize: 15
                text: window.playsText
            }
            Text {
                objectName: "status"
                width: parent.width
                wrapMode: Text.Wrap
                color: window.statusColour
                font.family: textFont.name
                font.pixelSize: 12
                text: window.statusText
            }
        }
    }

    Text {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        color: "#B8B3C8"
        style: Text.Outline
        styleColor: "#05061A"
        font.family: textFont.name
        font.pixelSize: 12
        text: "Закройте окно, чтобы вернуться в лаунчер"
    }
}
