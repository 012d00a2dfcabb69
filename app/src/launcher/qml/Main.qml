import QtQuick
import QtQuick.Window
import Tessovar.Widgets

// The one launcher window: no system frame, our own title bar, the screen below it.
Window {
    id: window
    required property QtObject launcher

    width: 1120
    height: 700
    title: "TESSOVAR"
    flags: Qt.Window | Qt.FramelessWindowHint
    color: "#0B0D1E"
    visible: false

    // The night scene lies under everything else.
    Backdrop {
        objectName: "backdrop"
        anchors.fill: parent
    }

    TitleBar {
        id: titleBar
        objectName: "title-bar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        onMinimise: window.showMinimized()
        onClose: window.launcher.close()
        onMoveStarted: window.startSystemMove()
    }

    Column {
        objectName: "library-summary"
        anchors.centerIn: parent
        spacing: 12

        Text {
            objectName: "root-path"
            anchors.horizontalCenter: parent.horizontalCenter
            color: Theme.mutedText
            font.pixelSize: 13
            text: window.launcher.rootText
        }
        Text {
            objectName: "version-count"
            anchors.horizontalCenter: parent.horizontalCenter
            color: Theme.text
            font.pixelSize: 22
            text: window.launcher.offerTarget !== ""
                  ? "Установка: " + window.launcher.offerTarget
                  : (window.launcher.libraryOpened
                     ? "Версий в библиотеке: " + window.launcher.versionCount
                     : "Открываю библиотеку…")
        }
        Text {
            objectName: "notice"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, 760)
            wrapMode: Text.Wrap
            visible: text !== ""
            color: window.launcher.noticeColour
            font.pixelSize: 13
            text: window.launcher.noticeText
        }
    }
}
