import QtQuick
import QtQuick.Layouts
import Tessovar.Widgets

// A one-line notice with an accent square; children the caller adds (a close control) follow
// the text. At most 760 px wide and always one line high: a longer text ends in "…", and the
// whole of it is the bar's accessible description and a tip shown while the pointer rests on
// the cut text.
Rectangle {
    id: bar

    property string text
    property color accent: Theme.text
    default property alias extras: row.data
    // True while the text does not fit and is cut.
    readonly property bool cut: words.truncated

    implicitWidth: Math.min(760, row.implicitWidth + 32)
    implicitHeight: row.implicitHeight + 20
    color: Theme.noticeBackground
    border.width: 1
    border.color: Theme.noticeBorder(accent)
    // Raised over the bars that follow it while its tip hangs below it.
    z: tip.visible ? 1 : 0
    Accessible.role: Accessible.StaticText
    Accessible.name: bar.text
    Accessible.description: bar.text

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
            id: words
            objectName: "text"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: bar.text
            font.pixelSize: 13
            wrapMode: Text.NoWrap
            maximumLineCount: 1
            elide: Text.ElideRight
            // The bar speaks for its text.
            Accessible.ignored: true

            // Only watches the pointer: clicks go on to whatever lies below.
            MouseArea {
                id: pointer
                anchors.fill: parent
                acceptedButtons: Qt.NoButton
                hoverEnabled: bar.cut
                onContainsMouseChanged: if (!containsMouse) tip.rested = false
            }
        }
    }
    // A tip only after the pointer has rested a moment, so that passing over the band does not
    // flash it.
    Timer {
        interval: 500
        running: pointer.containsMouse
        onTriggered: tip.rested = true
    }
    Rectangle {
        id: tip
        property bool rested: false

        objectName: "tip"
        x: 0
        y: bar.height + 4
        width: bar.width
        height: tipText.implicitHeight + 16
        visible: bar.cut && tip.rested
        color: Theme.menuBackground
        border.width: 1
        border.color: Theme.pickerBorder

        Words {
            id: tipText
            objectName: "tip-text"
            x: 12
            y: 8
            width: parent.width - 24
            text: bar.text
            font.pixelSize: 13
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
    }
}
