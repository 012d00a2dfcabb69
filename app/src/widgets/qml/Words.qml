import QtQuick
import Tessovar.Widgets

// Text in the launcher's default look: Onest, the default text colour, lines 1.35 times the
// font size high. Every text of the building blocks starts from here.
Text {
    font.family: Theme.textFamily
    font.pixelSize: Theme.textSize
    color: Theme.text
    textFormat: Text.PlainText
    lineHeightMode: Text.FixedHeight
    // Not rounded: 13 px text has lines 17.55 px high, as everything around it is measured.
    lineHeight: font.pixelSize * Theme.lineFactor
}
