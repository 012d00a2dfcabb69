#pragma once

// The launcher window's fixed size in logical pixels. The shell opens the window at this size,
// the screen's QML reads it from the launcher model, and the night scene fills it.
namespace tessovar::app {

inline constexpr int kWindowWidth = 1120;
inline constexpr int kWindowHeight = 700;

}  // namespace tessovar::app
