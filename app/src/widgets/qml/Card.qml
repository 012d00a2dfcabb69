import QtQuick
import Tessovar.Widgets

// The cards' shared look: a stack of children 8 px apart inside 14 px of padding, on the card
// background with a 1 px border; what does not fit is cut off. The caller sets the width.
Panel {
    id: card

    default property alias content: stack.data

    implicitWidth: 340
    implicitHeight: stack.implicitHeight + 28
    color: Theme.cardBackground
    borderWidth: 1
    borderColor: Theme.cardBorder
    clip: true

    Column {
        id: stack
        x: 14
        y: 14
        width: card.width - 28
        spacing: 8
    }
}
