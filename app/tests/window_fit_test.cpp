#include "app/src/window_fit.hpp"

#include <gtest/gtest.h>

namespace {

using tessovar::app::fit_window;
using tessovar::app::ScreenArea;
using tessovar::app::WindowFit;

struct Row {
    const char* screen;
    ScreenArea available;
    WindowFit fit;
};

// The window keeps its size where it fits and shrinks uniformly where it does not, always inside
// the area the taskbar leaves.
TEST(WindowFit, FitsInsideTheAvailableAreaAtOneScale) {
    const Row rows[] = {
        {"1920 x 1080 less a taskbar", {0, 0, 1920, 1040}, {{400, 170, 1120, 700}, 1.0}},
        {"exactly the window", {0, 0, 1120, 700}, {{0, 0, 1120, 700}, 1.0}},
        {"a second screen to the left", {-1280, 0, 1280, 984}, {{-1200, 142, 1120, 700}, 1.0}},
        {"1024 x 600 netbook", {0, 0, 1024, 600}, {{32, 0, 960, 600}, 600.0 / 700}},
        {"1366 x 768 at 125 % less a taskbar", {0, 0, 1093, 584}, {{79, 0, 934, 584}, 584.0 / 700}},
        {"narrow and tall", {10, 20, 800, 1200}, {{10, 370, 800, 500}, 800.0 / 1120}},
        {"a panel at the top", {0, 32, 1120, 668}, {{26, 32, 1068, 668}, 668.0 / 700}},
        {"no screen", {0, 0, 0, 0}, {{0, 0, 1120, 700}, 1.0}},
    };
    for (const Row& row : rows) {
        WindowFit fit = fit_window(row.available);
        EXPECT_EQ(fit.bounds, row.fit.bounds) << row.screen;
        EXPECT_DOUBLE_EQ(fit.scale, row.fit.scale) << row.screen;
        if (row.available.width > 0) {
            // Wholly inside the area, so its title bar can be reached.
            EXPECT_GE(fit.bounds.x, row.available.x) << row.screen;
            EXPECT_GE(fit.bounds.y, row.available.y) << row.screen;
            EXPECT_LE(fit.bounds.x + fit.bounds.width, row.available.x + row.available.width)
                << row.screen;
            EXPECT_LE(fit.bounds.y + fit.bounds.height, row.available.y + row.available.height)
                << row.screen;
        }
    }
}

}  // namespace
