import QtQuick
import QtQuick.Window
import Tessovar.Widgets
import Tessovar.Launcher

// The one launcher window: the night scene, then the screen drawn from the launcher model. The
// root item carries the launcher's key context: keys the focused element leaves alone end here.
Window {
    id: window
    required property Launcher launcher

    // The shell places the window and sizes it: the layout's own size, or less on a screen too
    // small for it, where the whole screen below is drawn at the launcher's window scale.
    width: window.launcher.windowWidth
    height: window.launcher.windowHeight
    title: "TESSOVAR"
    flags: Qt.Window | Qt.FramelessWindowHint
    color: Theme.windowBackground
    visible: false

    // Back from the game, the worlds may have changed.
    onActiveChanged: if (active) window.launcher.refreshWorlds()

    // The layout in its own pixels (windowWidth x windowHeight), scaled as a whole to the
    // window's size: pointer positions, keys and drags go through the same scale.
    Item {
        id: content
        objectName: "content"
        width: window.launcher.windowWidth
        height: window.launcher.windowHeight
        scale: window.launcher.windowScale
        transformOrigin: Item.TopLeft

        // The scene moves only while the player looks at the launcher: minimised, or behind the
        // game that has the focus, it draws nothing.
        Backdrop {
            objectName: "backdrop"
            anchors.fill: parent
            running: window.active && window.visibility !== Window.Minimized
                     && window.visibility !== Window.Hidden
        }

        Item {
            id: screen
            objectName: "launcher"
            anchors.fill: parent
            focus: true

            Keys.onPressed: (event) => {
                event.accepted = window.launcher.pressKey(event.key, event.modifiers)
            }
            TitleBar {
                x: 0
                y: 0
                width: content.width
                onMinimise: window.showMinimized()
                onClose: window.launcher.close()
                onMoveStarted: window.startSystemMove()
            }
            // The main area: the left column takes what the right one leaves.
            Item {
                x: 0
                y: 40
                width: content.width
                height: content.height - 40

                LeftColumn {
                    id: leftColumn
                    x: 0
                    y: 0
                    width: parent.width - 340
                    height: parent.height
                    launcher: window.launcher
                }
                RightColumn {
                    x: parent.width - 340
                    y: 0
                    width: 340
                    height: parent.height
                    launcher: window.launcher
                }
            }
            // Centred over the left column, whose content sits low: a 760 px bar keeps 10 px clear
            // on either side, so no bar reaches the right column's cards, however many are shown.
            // Drawn after the main area, so that nothing there can hide the band's buttons.
            NoticeBand {
                x: 0
                y: 52
                width: leftColumn.width
                launcher: window.launcher
            }
            FeedLink {
                x: 56
                y: content.height - 16 - height
                launcher: window.launcher
            }
            Loader {
                anchors.fill: parent
                active: window.launcher.menuOpen
                sourceComponent: VersionMenu {
                    launcher: window.launcher
                    picker: leftColumn.picker
                }
            }
            Loader {
                x: 0
                y: 40
                width: content.width
                height: content.height - 40
                active: window.launcher.dialog !== Launcher.Closed
                sourceComponent: FeedDialog {
                    launcher: window.launcher
                }
                // With the dialog gone, its field's keys come back to the screen.
                onActiveChanged: if (!active) screen.forceActiveFocus()
            }
        }
    }
}
