#pragma once

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QString>

#include <expected>

#include "core/home.hpp"
#include "app/src/launcher/surroundings.hpp"

namespace tessovar::app {

// The window's fixed size in logical pixels.
inline constexpr int kWindowWidth = 1120;
inline constexpr int kWindowHeight = 700;

// Opens the one main window, 1120 x 700, centred on the primary screen, with a new launcher
// model as its root view, built from the widgets module (installed into `engine` here). On
// failure returns the framework's error text.
[[nodiscard]] std::expected<QQuickWindow*, QString> open_main_window(QQmlApplicationEngine& engine,
                                                       const core::Home& home, bool just_installed,
                                                       launcher::Surroundings surroundings);

}  // namespace tessovar::app
