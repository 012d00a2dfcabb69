import QtQuick
import Tessovar.Widgets
import Tessovar.Launcher

// The first start: where the launcher will go, and the way to run it without installing.
Card {
    id: card
    required property Launcher launcher

    objectName: "install-card"

    CardHeader {
        title: "Установка"
        dot: Theme.attention
    }
    Repeater {
        model: [card.launcher.installText, card.launcher.shortcutsText,
                "Игру лаунчер скачает сам"]
        delegate: TextLine {
            required property string modelData
            text: modelData
            lines: 3
            font.pixelSize: 13
        }
    }
    Row {
        ActionButton {
            objectName: "skip-install"
            label: "Запустить без установки"
            onClicked: card.launcher.skipInstall()
        }
    }
}
