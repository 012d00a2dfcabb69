import QtQuick
import Tessovar.Widgets

// A full-width line of small muted text.
Words {
    width: parent ? parent.width : implicitWidth
    font.pixelSize: 12
    color: Theme.mutedText
    wrapMode: Text.Wrap
}
