#include "app/src/widgets/version_look.hpp"

#include <QVariantList>

#include "app/src/widgets/rules.hpp"

namespace tessovar::app::widgets {

namespace {
QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}
}  // namespace

QVariantMap version_look(const library::Version& version) {
    QVariantList notes;
    for (const NoteLine& line : note_lines(version.notes)) {
        notes.append(QVariantMap{{"icon", text(line.icon)}, {"text", text(line.text)}});
    }
    return {
        {"id", text(version.id)},
        {"number", text(version_number(version.id))},
        {"title", text(version.title)},
        {"channel", text(library::channel_name(version.channel))},
        {"meta", text(meta_line(version))},
        {"icon", text(channel_icon(version.channel))},
        {"notes", notes},
    };
}

}  // namespace tessovar::app::widgets
