import QtQuick
import QtQuick.Layouts
import Tessovar.Widgets

// One version in a list: channel icon, number, title and a trailing note. `version` is a
// version look made in C++.
Item {
    id: versionRow

    property versionLook version
    property string trailing

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 12

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 10

        Picture {
            objectName: "channel-icon"
            name: versionRow.version.icon
            Layout.preferredWidth: 26
            Layout.preferredHeight: 26
            Layout.alignment: Qt.AlignVCenter
        }
        Words {
            objectName: "number"
            Layout.preferredWidth: 64
            Layout.maximumWidth: 64
            Layout.alignment: Qt.AlignVCenter
            text: versionRow.version.number
            font.pixelSize: 13
            font.weight: Font.ExtraBold
        }
        Words {
            objectName: "title"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: versionRow.version.title
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
        Words {
            objectName: "trailing"
            visible: text !== ""
            Layout.alignment: Qt.AlignVCenter
            text: versionRow.trailing
            font.pixelSize: 11
            color: Theme.mutedText
        }
    }
}
