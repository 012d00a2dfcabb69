import QtQuick
import QtQuick.Layouts

// One world: its name, and a small trailing text at the far end.
RowLayout {
    id: worldRow

    property string name
    property string trailing

    width: parent ? parent.width : implicitWidth
    spacing: 10

    Words {
        objectName: "name"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        text: worldRow.name
        font.pixelSize: 14
        wrapMode: Text.Wrap
    }
    SmallText {
        objectName: "trailing"
        Layout.alignment: Qt.AlignVCenter
        wrapMode: Text.NoWrap
        text: worldRow.trailing
    }
}
