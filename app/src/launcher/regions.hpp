#pragma once

#include <QColor>
#include <QString>

#include "app/src/launcher/list_models.hpp"
#include "app/src/launcher/state.hpp"
#include "app/src/widgets/version_look.hpp"

// The screen's regions as the values QML binds to, each computed from the state alone. The
// model keeps the last of each and tells the screen only about regions that changed.
namespace tessovar::app::launcher {

// The header, the selection and the cards, or the install offer.
struct LibraryRegion {
    QString header;
    bool offer_shown = false;
    QString install_text;
    bool has_selection = false;
    widgets::VersionLook selected;
    QString picker_meta;
    bool worlds_empty = true;
    bool operator==(const LibraryRegion&) const = default;
};

// The play button and the line under it.
struct PlayRegion {
    QString label;
    bool busy = false;
    int launch_count = 0;
    QString status;
    bool operator==(const PlayRegion&) const = default;
};

// The notice band, but for the download's numbers.
struct NoticeRegion {
    bool has_notice = false;
    QString text;
    QColor colour;
    QString relaunch;
    QString offer;
    bool later = false;
    bool downloading = false;
    bool operator==(const NoticeRegion&) const = default;
};

// The download's text and bar, read from the shared counters.
struct ProgressRegion {
    QString text;
    qreal fraction = 0;
    bool operator==(const ProgressRegion&) const = default;
};

// The version menu, the update-server link and its dialog.
struct DialogRegion {
    bool menu_open = false;
    bool link_shown = false;
    QString link_text;
    QColor link_colour;
    std::size_t kind = 0;  // the FeedDialog's alternative: closed, warning or editing
    QString error;
    bool operator==(const DialogRegion&) const = default;
};

// The friends' server card: its dot and its lines.
struct ServerRegion {
    QColor dot;
    std::vector<ServerLine> lines;
    bool operator==(const ServerRegion&) const = default;
};

LibraryRegion library_region(const LauncherState& state);
PlayRegion play_region(const LauncherState& state);
NoticeRegion notice_region(const LauncherState& state);
ProgressRegion progress_region(const LauncherState& state);
DialogRegion dialog_region(const LauncherState& state);
ServerRegion server_region(const LauncherState& state);

}  // namespace tessovar::app::launcher
