#include "app/src/widgets/version_look.hpp"

#include <QVariantList>

#include "app/src/widgets/qt_values.hpp"
#include "app/src/widgets/rules.hpp"

namespace tessovar::app::widgets {

QVariantMap version_look(const library::Version& version) {
    QVariantList notes;
    for (const NoteLine& line : note_lines(version.notes)) {
        notes.append(QVariantMap{{"icon", qt_text(line.icon)}, {"text", qt_line(line.text)}});
    }
    return {
        {"id", qt_text(version.id)},
        {"number", qt_line(version_number(version.id))},
        {"title", qt_line(version.title)},
        {"channel", qt_text(library::channel_name(version.channel))},
        {"meta", qt_line(meta_line(version))},
        {"icon", qt_text(channel_icon(version.channel))},
        {"notes", notes},
    };
}

}  // namespace tessovar::app::widgets
