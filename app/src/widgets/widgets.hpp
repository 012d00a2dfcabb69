#pragma once

#include <QQmlEngine>

#include "app/src/assets.hpp"

namespace tessovar::app::widgets {

// Makes the building blocks usable from an engine's QML: the Tessovar.Widgets module (its C++
// types and QML files) and the pictures of `store` behind "image://tex/...". Call it once per
// engine, before loading anything that imports Tessovar.Widgets.
void install(QQmlEngine& engine, const AssetStore& store);

}  // namespace tessovar::app::widgets
