import QtQuick
import QtQuick.Window
import Tessovar.Widgets

// Two fields in a key context of their own, which records every key the fields let through.
Window {
    width: 520
    height: 170
    color: "#0B0D1E"
    property var bubbled: []

    Item {
        anchors.fill: parent
        Keys.onPressed: (event) => { bubbled = bubbled.concat([event.key]) }

        Column {
            x: 40
            y: 30
            width: 440
            spacing: 30

            Field {
                objectName: "field"
                width: parent.width
                text: "https://updates.tessovar.ru/feed"
                placeholderText: "https://updates.tessovar.ru"
            }
            Field {
                objectName: "empty"
                width: parent.width
                placeholderText: "https://updates.tessovar.ru"
            }
        }
    }
}
