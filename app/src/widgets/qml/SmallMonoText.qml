import QtQuick
import Tessovar.Widgets

// Small muted text in the monospaced face.
SmallText {
    font.family: Theme.monoFamily
}
