import QtQuick
import Tessovar.Widgets
import Tessovar.Launcher

// The right column: the selected version, the worlds and the friends' server; or, while the
// launcher offers to install itself, the install card alone.
Item {
    id: column
    required property Launcher launcher

    objectName: "right-column"

    Column {
        y: 56
        width: column.width - 24
        height: column.height - 56 - 24
        spacing: 12
        clip: true

        VersionCard {
            objectName: "version-card"
            width: parent.width
            visible: !column.launcher.offerShown && column.launcher.hasSelection
            version: column.launcher.selectedVersion
        }
        WorldsCard {
            width: parent.width
            visible: !column.launcher.offerShown
            launcher: column.launcher
        }
        ServerCard {
            width: parent.width
            visible: !column.launcher.offerShown
            launcher: column.launcher
        }
        InstallCard {
            width: parent.width
            visible: column.launcher.offerShown
            launcher: column.launcher
        }
    }
}
