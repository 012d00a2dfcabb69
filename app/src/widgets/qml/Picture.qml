import QtQuick
import Tessovar.Widgets

// A built-in picture by name ("cube_grass"), taken at the scale that suits the window and drawn
// at the size the caller gives.
Image {
    property string name

    source: name === "" ? "" : Theme.picture(name, Screen.devicePixelRatio)
    fillMode: Image.Stretch
    smooth: true
}
