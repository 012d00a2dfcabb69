import QtQuick
import Tessovar.Widgets
import Tessovar.Launcher

// The three most recently played worlds and where backups go.
Card {
    id: card
    required property Launcher launcher

    objectName: "worlds-card"

    CardHeader {
        title: "Миры"
        dot: Theme.success
    }
    Repeater {
        model: card.launcher.worlds
        delegate: WorldRow {
            required property int index
            required name
            required trailing
            objectName: "world-" + index
        }
    }
    SmallText {
        objectName: "backup-note"
        text: "Перед запуском старой версии миры копируются в backups/"
    }
    Words {
        objectName: "no-worlds"
        visible: card.launcher.worldsEmpty
        text: "Миров пока нет"
        font.pixelSize: 13
        color: Theme.mutedText
    }
}
