import QtQuick
import QtQuick.Layouts
import Tessovar.Widgets

// A one-line notice with an accent square; children the caller adds (a close control) follow
// the text. At most 760 px wide; longer texts wrap.
Rectangle {
    id: bar

    property string text
    property color accent: Theme.text
    default property alias extras: row.data

    implicitWidth: Math.min(760, row.implicitWidth + 32)
    implicitHeight: row.implicitHeight + 20
    color: Theme.noticeBackground
    border.width: 1
    border.color: Theme.noticeBorder(accent)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 14

        Rectangle {
            objectName: "accent"
            Layout.preferredWidth: 8
            Layout.preferredHeight: 8
            Layout.alignment: Qt.AlignVCenter
            color: bar.accent
        }
        Words {
            objectName: "text"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: bar.text
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
    }
}
