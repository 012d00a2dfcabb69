import QtQuick
import Tessovar.Widgets

// A 4 px progress bar: the fill covers `fraction` of the width, held to [0, 1].
Rectangle {
    id: track

    property real fraction: 0

    implicitWidth: 200
    implicitHeight: 4
    color: Theme.progressTrack

    Rectangle {
        objectName: "progress-fill"
        width: track.width * Theme.fraction(track.fraction)
        height: track.height
        color: Theme.fireOrange
    }
}
