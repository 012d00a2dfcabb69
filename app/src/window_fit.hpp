#pragma once

// Where the launcher's window goes on a screen, and at what scale.
namespace tessovar::app {

// A rectangle of a screen in its logical pixels.
struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ScreenArea&) const = default;
};

// The window's place and the scale its whole screen is drawn at.
struct WindowFit {
    ScreenArea bounds;
    double scale = 1.0;

    bool operator==(const WindowFit&) const = default;
};

// The window on a screen whose available area (the screen less its taskbar and panels) is
// `available`: at its own size (kWindowWidth × kWindowHeight), centred, when that fits;
// otherwise scaled down uniformly, keeping its layout and proportions, to the largest size that
// fits, and centred in the area. Either way it lies wholly inside the area, so that its title
// bar, which moves and closes a frameless window, can be reached. An empty area (no screen)
// leaves the window as it is, at the origin.
WindowFit fit_window(const ScreenArea& available);

}  // namespace tessovar::app
