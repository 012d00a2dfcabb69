import QtQuick
import Tessovar.Widgets
import Tessovar.Launcher

// The selected version as a button: its number over its commit and channel. A click opens or
// closes the version menu.
Rectangle {
    id: picker
    required property Launcher launcher
    readonly property versionLook selected: launcher.selectedVersion

    objectName: "picker"
    implicitWidth: Math.max(170, lines.implicitWidth + 28)
    implicitHeight: lines.implicitHeight + 16
    color: area.containsMouse ? Qt.lighter(Theme.pickerBackground, 1.6) : Theme.pickerBackground
    border.width: 1
    border.color: Theme.pickerBorder
    Accessible.role: Accessible.Button
    Accessible.name: "Версия " + number.text
    Accessible.onPressAction: picker.launcher.togglePicker()

    Column {
        id: lines
        x: 14
        y: 8

        Words {
            id: number
            objectName: "picker-number"
            text: picker.selected.number
            font.pixelSize: 16
            font.weight: Font.ExtraBold
        }
        SmallMonoText {
            objectName: "picker-meta"
            width: implicitWidth
            wrapMode: Text.NoWrap
            text: picker.launcher.pickerMeta
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: picker.launcher.togglePicker()
    }
}
