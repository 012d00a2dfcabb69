import QtQuick
import QtQuick.Layouts
import Tessovar.Widgets

// The selected version's card: title, meta line and up to three notes with item bullets.
// `version` is a version look made in C++.
Card {
    id: card

    property versionLook version

    Words {
        objectName: "card-title"
        width: parent.width
        text: card.version.title
        font.family: Theme.titleFamily
        font.pixelSize: 22
        lineHeight: 26
        wrapMode: Text.Wrap
    }
    SmallMonoText {
        objectName: "meta"
        text: card.version.meta
    }
    Repeater {
        model: card.version.noteTexts
        delegate: RowLayout {
            id: note
            required property string modelData
            required property int index
            objectName: "note-" + note.index
            width: parent ? parent.width : implicitWidth
            spacing: 10

            Picture {
                objectName: "note-icon"
                name: card.version.noteIcons[note.index]
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                Layout.alignment: Qt.AlignVCenter
            }
            TextLine {
                objectName: "note-text"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                text: note.modelData
                lines: 2
            }
        }
    }
}
