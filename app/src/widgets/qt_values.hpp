#pragma once

#include <QColor>
#include <QString>

#include <string_view>

#include "app/src/widgets/palette.hpp"
#include "platform/unicode.hpp"

// The palette's colours and UTF-8 texts as Qt takes them; palette.hpp itself stays free of Qt.
namespace tessovar::app::widgets {

inline QColor qt_colour(Colour colour) {
    return QColor(colour.red, colour.green, colour.blue, colour.alpha);
}

// UTF-8 bytes as a QString.
inline QString qt_text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// UTF-8 text as one line the screen shows: whatever came from outside (a server, a record, a
// folder's name) cannot break the line or reorder what is drawn around it.
inline QString qt_line(std::string_view text) {
    return qt_text(unicode::display_line(text));
}

}  // namespace tessovar::app::widgets
