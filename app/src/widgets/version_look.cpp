/*
 * Builds the QML value that a version row and the version card show from a version record,
 * converting each rules.hpp result into Qt text.
 */
#include "app/src/widgets/version_look.hpp"

#include "app/src/widgets/qt_values.hpp"
#include "app/src/widgets/rules.hpp"

namespace tessovar::app::widgets {

// The id stays as it is while shown texts become single display lines; the channel name and icon
// come from the program itself.
VersionLook version_look(const library::Version& version) {
    VersionLook look{
        .id = qt_text(version.id),
        .number = qt_line(version_number(version.id)),
        .title = qt_line(version.title),
        .channel = qt_text(library::channel_name(version.channel)),
        .meta = qt_line(meta_line(version)),
        .icon = qt_text(channel_icon(version.channel)),
        .note_texts = {},
        .note_icons = {},
    };
    // Texts and icons are appended in the same pass, so index i of both lists belongs to the same
    // note.
    for (const NoteLine& line : note_lines(version.notes)) {
        look.note_texts.append(qt_line(line.text));
        look.note_icons.append(qt_text(line.icon));
    }
    return look;
}

}  // namespace tessovar::app::widgets
