import QtQuick
import Tessovar.Widgets
import Tessovar.Launcher

// The left column, its content at the bottom: logo and header line, the play row, the status.
Item {
    id: column
    required property Launcher launcher
    // Where the version menu opens from.
    readonly property Item picker: pickerBox

    objectName: "left-column"

    Column {
        x: 56
        y: column.height - 54 - height
        width: column.width - 56
        spacing: 18

        Column {
            objectName: "title-block"
            spacing: 14

            // The word in the title face, over a copy of itself shifted down and right.
            Item {
                id: logo
                objectName: "logo"
                width: face.implicitWidth + 6
                height: face.implicitHeight + 6

                // The software renderer draws the two words from one cached picture.
                readonly property bool cached: GraphicsInfo.api === GraphicsInfo.Software

                Words {
                    objectName: "logo-shadow"
                    x: 6
                    y: 6
                    visible: !logo.cached
                    text: "TESSOVAR"
                    font.family: Theme.titleFamily
                    font.pixelSize: 104
                    lineHeight: 94
                    color: Theme.logoShadow
                }
                Words {
                    id: face
                    objectName: "logo-face"
                    visible: !logo.cached
                    text: "TESSOVAR"
                    font.family: Theme.titleFamily
                    font.pixelSize: 104
                    lineHeight: 94
                    color: Theme.logoFace
                }
                CachedWords {
                    anchors.fill: parent
                    visible: logo.cached
                    text: face.text
                    font: face.font
                    color: face.color
                    shadowColor: Theme.logoShadow
                    shadowOffset: 6
                }
            }
            Words {
                objectName: "header"
                text: column.launcher.headerLine
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Theme.attention
            }
        }
        Row {
            objectName: "play-row"
            spacing: 14

            PlayButton {
                anchors.verticalCenter: parent.verticalCenter
                label: column.launcher.playLabel
                busy: column.launcher.playBusy
                launchCount: column.launcher.launchCount
                onClicked: column.launcher.play()
            }
            Picker {
                id: pickerBox
                anchors.verticalCenter: parent.verticalCenter
                visible: column.launcher.hasSelection
                launcher: column.launcher
            }
        }
        SmallText {
            objectName: "status"
            visible: text !== ""
            text: column.launcher.statusLine
        }
    }
}
