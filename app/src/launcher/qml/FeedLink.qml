import QtQuick
import Tessovar.Widgets
import Tessovar.Launcher

// The update-server link at the bottom left; it opens the dialog behind its warning.
Words {
    id: link
    required property Launcher launcher

    objectName: "feed-link"
    visible: launcher.feedLinkShown
    text: launcher.feedLinkText
    color: launcher.feedLinkColour
    font.pixelSize: 11
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.onPressAction: link.launcher.openFeedDialog()

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: link.launcher.openFeedDialog()
    }
}
