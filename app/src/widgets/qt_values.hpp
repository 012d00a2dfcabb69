#pragma once

#include <QColor>
#include <QString>

#include <string_view>

#include "app/src/widgets/palette.hpp"

// The palette's colours and UTF-8 texts as Qt takes them; palette.hpp itself stays free of Qt.
namespace tessovar::app::widgets {

inline QColor qt_colour(Colour colour) {
    return QColor(colour.red, colour.green, colour.blue, colour.alpha);
}

// UTF-8 bytes as a QString.
inline QString qt_text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace tessovar::app::widgets
