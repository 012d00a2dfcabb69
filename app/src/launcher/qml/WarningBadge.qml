import QtQuick
import Tessovar.Widgets

// A 40 x 40 warning sign: a filled triangle with "!" over it.
Item {
    implicitWidth: 40
    implicitHeight: 40

    Canvas {
        anchors.fill: parent
        onPaint: {
            const context = getContext("2d")
            context.reset()
            context.fillStyle = Theme.warningBadge
            context.beginPath()
            context.moveTo(20, 2)
            context.lineTo(39, 37)
            context.lineTo(1, 37)
            context.closePath()
            context.fill()
        }
    }
    Words {
        anchors.fill: parent
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: "!"
        font.pixelSize: 20
        font.weight: Font.ExtraBold
        lineHeight: 24
        color: Theme.darkInk
    }
}
