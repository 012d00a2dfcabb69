#pragma once

#include <QVariantMap>

#include "library/records.hpp"

namespace tessovar::app::widgets {

// What a version row and the version card show of a version record, ready for QML: "id",
// "number", "title", "channel", "meta", "icon" (the channel's picture name) and "notes" (at
// most three maps of "icon" and "text").
QVariantMap version_look(const library::Version& version);

}  // namespace tessovar::app::widgets
