#pragma once

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QString>

#include <expected>
#include <optional>

#include "app/src/launcher/surroundings.hpp"
#include "app/src/window_fit.hpp"
#include "app/src/window_size.hpp"
#include "core/home.hpp"

namespace tessovar::app {

// Opens the one main window (kWindowWidth × kWindowHeight) centred on the primary screen, with a
// new launcher model as its root view, built from the widgets module (installed into `engine`
// here). A screen whose available area (`available`, the primary screen's when not given) is
// too small for it gets the whole window scaled down to fit (fit_window). On failure returns
// the framework's error text.
[[nodiscard]] std::expected<QQuickWindow*, QString> open_main_window(
    QQmlApplicationEngine& engine, const core::Home& home, bool just_installed,
    launcher::Surroundings surroundings, std::optional<ScreenArea> available = std::nullopt);

}  // namespace tessovar::app
