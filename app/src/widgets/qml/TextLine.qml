import QtQuick

// Full-width text of at most `lines` lines; the rest is cut with "…".
Words {
    property int lines: 1

    width: parent ? parent.width : implicitWidth
    wrapMode: Text.Wrap
    maximumLineCount: lines
    elide: Text.ElideRight
}
