import QtQuick
import QtQuick.Layouts
import Tessovar.Widgets
import Tessovar.Launcher

// The update-server dialog over everything below the title bar: first the warning, then the
// address editor with its field. What the buttons do and what the field holds are the model's.
Rectangle {
    id: shade
    required property Launcher launcher

    objectName: "dialog-shade"
    color: Theme.dialogShade

    // The shade takes every click that misses the panel, so nothing below reacts.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
    }

    Rectangle {
        objectName: shade.launcher.dialog === Launcher.Warning ? "feed-warning" : "feed-edit"
        anchors.centerIn: parent
        width: 520
        height: panel.implicitHeight + 44
        color: Theme.menuBackground
        border.width: 1
        border.color: Theme.panelBorder

        Loader {
            id: panel
            x: 22
            y: 22
            width: 520 - 44
            sourceComponent: shade.launcher.dialog === Launcher.Warning ? warning : editing
        }
    }

    Component {
        id: warning

        ColumnLayout {
            spacing: 14

            RowLayout {
                spacing: 12
                WarningBadge {}
                Words {
                    text: "Опасная настройка"
                    font.family: Theme.titleFamily
                    font.pixelSize: 22
                }
            }
            ColouredLine {
                Layout.fillWidth: true
                text: "Здесь меняется сервер, откуда лаунчер скачивает игру и новые версии себя."
            }
            ColouredLine {
                Layout.fillWidth: true
                text: "Вписывайте только адрес, который дал разработчик игры. Подпись обновлений проверяется всегда, и подменённую игру чужой сервер не подсунет. Но он может оставить вас без обновлений и видеть, когда вы их качаете."
            }
            ColouredLine {
                Layout.fillWidth: true
                text: "Не уверены — закройте окно. Вшитый адрес возвращается здесь же."
                color: Theme.mutedText
                font.pixelSize: 12
            }
            RowLayout {
                Layout.topMargin: 4
                spacing: 10
                Item { Layout.fillWidth: true }
                DialogButton {
                    objectName: "feed-cancel"
                    label: "Отмена"
                    onClicked: shade.launcher.closeFeedDialog()
                }
                DialogButton {
                    objectName: "feed-accept"
                    label: "Я понимаю риски"
                    primary: true
                    onClicked: shade.launcher.acceptWarning()
                }
            }
        }
    }

    Component {
        id: editing

        ColumnLayout {
            spacing: 14

            Words {
                text: "Сервер обновлений"
                font.family: Theme.titleFamily
                font.pixelSize: 22
            }
            ColouredLine {
                Layout.fillWidth: true
                text: "Адрес сервера, с которого лаунчер берёт обновления:"
                color: Theme.mutedText
            }
            Field {
                id: field
                objectName: "feed-field"
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                placeholderText: shade.launcher.builtinFeed
                onTextChanged: shade.launcher.typeFeed(field.text)

                Component.onCompleted: {
                    field.text = shade.launcher.feedDraft
                    field.forceActiveFocus()
                }
                Connections {
                    target: shade.launcher
                    function onFeedFieldSet(text: string) { field.text = text }
                }
            }
            ColouredLine {
                objectName: "feed-hint"
                Layout.fillWidth: true
                visible: shade.launcher.dialogError === ""
                text: shade.launcher.builtinFeedLine
                color: Theme.mutedText
                font.pixelSize: 12
            }
            ColouredLine {
                objectName: "feed-error"
                Layout.fillWidth: true
                visible: shade.launcher.dialogError !== ""
                text: shade.launcher.dialogError
                color: Theme.error
                font.pixelSize: 13
            }
            RowLayout {
                Layout.topMargin: 4
                spacing: 10
                DialogButton {
                    objectName: "feed-reset"
                    label: "Вшитый адрес"
                    onClicked: shade.launcher.resetFeed()
                }
                Item { Layout.fillWidth: true }
                DialogButton {
                    objectName: "feed-close"
                    label: "Отмена"
                    onClicked: shade.launcher.closeFeedDialog()
                }
                DialogButton {
                    objectName: "feed-save"
                    label: "Сохранить"
                    primary: true
                    onClicked: shade.launcher.saveFeed(field.text)
                }
            }
        }
    }
}
