import QtQuick
import QtQuick.Window
import Tessovar.Widgets

// Every building block in its states, for the widget tests and their screenshots. The test
// hands in three version looks (stable, beta, dev) made by the C++ rules.
Window {
    id: gallery

    required property var versions

    width: 1120
    height: 800
    color: "#0B0D1E"
    title: "TESSOVAR"

    Row {
        objectName: "play-row"
        x: 60
        y: 40
        spacing: 80

        PlayButton {
            objectName: "play-idle"
            label: "Играть"
        }
        PlayButton {
            objectName: "play-hover"
            label: "Играть"
        }
        PlayButton {
            objectName: "play-busy"
            label: "Запускаю 1.4.2…"
            busy: true
            launchCount: 1
        }
    }

    // Notices sit in a centred band, as on the launcher screen.
    Column {
        objectName: "notice-band"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 150
        spacing: 8

        NoticeBar {
            anchors.horizontalCenter: parent.horizontalCenter
            objectName: "notice-success"
            accent: Theme.success
            text: "Запущена 1.4.2. Удачной ночи"
        }
        NoticeBar {
            anchors.horizontalCenter: parent.horizontalCenter
            objectName: "notice-error"
            accent: Theme.error
            text: "Не запустилась: файл игры не найден"

            Words {
                text: "✕"
                color: Theme.mutedText
                leftPadding: 6
                rightPadding: 6
            }
        }
        NoticeBar {
            anchors.horizontalCenter: parent.horizontalCenter
            objectName: "notice-attention"
            accent: Theme.attention
            text: "Доступна 1.5.0. Длинное сообщение обрезается многоточием, когда не помещается в полосу шириной в семьсот шестьдесят точек, и целиком видно в подсказке."
        }
    }

    Column {
        x: 60
        y: 320
        width: 600
        spacing: 14

        Row {
            spacing: 12

            ActionButton {
                objectName: "primary"
                label: "Обновить"
                primary: true
            }
            ActionButton {
                objectName: "secondary"
                label: "Запустить без установки"
            }
        }

        Repeater {
            model: [-0.2, 0.4, 1.5]
            delegate: Row {
                id: progress
                required property real modelData
                required property int index
                spacing: 12

                SmallMonoText {
                    width: 48
                    anchors.verticalCenter: parent.verticalCenter
                    text: progress.modelData.toFixed(1)
                }
                ProgressTrack {
                    objectName: "progress-" + progress.index
                    anchors.verticalCenter: parent.verticalCenter
                    width: 240
                    fraction: progress.modelData
                }
            }
        }

        Column {
            width: 520
            spacing: 6

            CardHeader {
                objectName: "header-plain"
                title: "Съешь же ещё этих мягких булок"
            }
            TextLine {
                objectName: "text-line"
                lines: 2
                text: "Onest: съешь же ещё этих мягких французских булок, да выпей чаю. Эта строка нарочно длинная, чтобы не уместиться в две строки и закончиться многоточием, как велит правило."
            }
            SmallText {
                text: "Мелкий текст: перед запуском старой версии миры копируются в backups/"
            }
            SmallMonoText {
                objectName: "mono-sample"
                text: "PT Mono: съешь же ещё этих мягких французских булок · 0123456789"
            }
            ColouredLine {
                color: Theme.success
                text: "Установлена 1.4.2"
            }
            ColouredLine {
                color: Theme.error
                text: "Сервер обновлений не ответил"
            }
        }
    }

    Column {
        x: 740
        y: 320
        width: 340
        spacing: 12

        VersionCard {
            objectName: "version-card"
            width: parent.width
            version: gallery.versions[0]
        }

        Rectangle {
            width: parent.width
            height: rows.implicitHeight + 12
            color: Theme.cardBackground
            border.width: 1
            border.color: Theme.cardBorder

            Column {
                id: rows
                x: 6
                y: 6
                width: parent.width - 12

                Repeater {
                    model: gallery.versions
                    delegate: Rectangle {
                        id: entry
                        required property versionLook modelData
                        required property int index
                        width: parent.width
                        height: versionRow.implicitHeight
                        color: index === 0 ? Theme.selectedRow : "transparent"

                        VersionRow {
                            id: versionRow
                            objectName: "version-" + entry.index
                            width: parent.width
                            version: entry.modelData
                            trailing: entry.index === 0 ? "выбрана" : ""
                        }
                    }
                }
            }
        }

        Card {
            objectName: "worlds-card"
            width: parent.width

            CardHeader {
                objectName: "header-dot"
                title: "Миры"
                dot: Theme.success
            }
            WorldRow {
                name: "Остров у костра"
                trailing: "2 ч назад"
            }
            WorldRow {
                name: "Шахта"
                trailing: "вчера"
            }
            SmallText {
                text: "Перед запуском старой версии миры копируются в backups/"
            }
        }
    }
}
