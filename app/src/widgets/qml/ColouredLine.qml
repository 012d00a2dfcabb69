import QtQuick

// A full-width 14 px line in the colour the caller gives.
Words {
    width: parent ? parent.width : implicitWidth
    font.pixelSize: 14
    wrapMode: Text.Wrap
}
