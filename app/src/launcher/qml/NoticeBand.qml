import QtQuick
import QtQuick.Layouts
import Tessovar.Widgets
import Tessovar.Launcher

// Under the title bar, centred in the width it is given (the left column's): the notice, the
// restart offer, the update offer and the download, each only while it has something to say.
Column {
    id: band
    required property Launcher launcher

    objectName: "notice-band"
    spacing: 8

    NoticeBar {
        objectName: "notice"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: band.launcher.hasNotice
        text: band.launcher.noticeText
        accent: band.launcher.noticeColour

        Words {
            objectName: "notice-close"
            Layout.alignment: Qt.AlignVCenter
            leftPadding: 6
            rightPadding: 6
            text: "✕"
            font.pixelSize: 13
            color: Theme.mutedText
            Accessible.role: Accessible.Button
            Accessible.name: "Закрыть уведомление"
            Accessible.onPressAction: band.launcher.closeNotice()

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: band.launcher.closeNotice()
            }
        }
    }
    NoticeBar {
        objectName: "relaunch-offer"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 760
        visible: band.launcher.relaunchText !== ""
        text: band.launcher.relaunchText
        accent: Theme.success

        ActionButton {
            objectName: "relaunch"
            Layout.alignment: Qt.AlignVCenter
            label: "Перезапустить"
            primary: true
            onClicked: band.launcher.relaunch()
        }
    }
    NoticeBar {
        objectName: "update-offer"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 760
        visible: band.launcher.offerText !== ""
        text: band.launcher.offerText
        accent: Theme.attention

        ActionButton {
            objectName: "update-now"
            Layout.alignment: Qt.AlignVCenter
            label: "Обновить"
            primary: true
            onClicked: band.launcher.updateNow()
        }
        ActionButton {
            objectName: "update-later"
            Layout.alignment: Qt.AlignVCenter
            visible: band.launcher.laterShown
            label: "Потом"
            onClicked: band.launcher.updateLater()
        }
    }
    Column {
        objectName: "download"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: band.launcher.downloading
        spacing: 6

        NoticeBar {
            objectName: "download-text"
            width: 760
            text: band.launcher.downloadText
            accent: Theme.attention
        }
        ProgressTrack {
            objectName: "download-bar"
            width: 760
            fraction: band.launcher.downloadFraction
        }
    }
}
