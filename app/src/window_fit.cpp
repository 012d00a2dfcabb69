#include "app/src/window_fit.hpp"

#include <algorithm>
#include <cmath>

#include "app/src/window_size.hpp"

namespace tessovar::app {

WindowFit fit_window(const ScreenArea& available) {
    if (available.width <= 0 || available.height <= 0) {
        return {{0, 0, kWindowWidth, kWindowHeight}, 1.0};
    }
    double scale = std::min({1.0, static_cast<double>(available.width) / kWindowWidth,
                             static_cast<double>(available.height) / kWindowHeight});
    // Whole pixels no larger than the scaled window (less a rounding error of the division), so
    // that it never reaches past the area's edge.
    auto pixels = [scale](int size) { return static_cast<int>(std::floor(size * scale + 1e-9)); };
    int width = std::min(available.width, pixels(kWindowWidth));
    int height = std::min(available.height, pixels(kWindowHeight));
    return {{available.x + (available.width - width) / 2,
             available.y + (available.height - height) / 2, width, height},
            scale};
}

}  // namespace tessovar::app
