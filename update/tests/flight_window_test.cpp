// How many files of a download are asked for at once: all of them until the server says it is
// too many, then what it was serving, growing back slowly.
#include <gtest/gtest.h>

#include "update/flight_window.hpp"

namespace tessovar::update {
namespace {

TEST(FlightWindow, ShrinksToWhatTheServerServedAndGrowsBackSlowly) {
    FlightWindow window(16);
    EXPECT_EQ(window.size(), 16u);
    // Files that arrive never take it past the most.
    for (int i = 0; i < 100; ++i) {
        window.arrived();
    }
    EXPECT_EQ(window.size(), 16u);

    // Twelve of sixteen turned away while the server served four.
    for (std::size_t others = 15; others >= 4; --others) {
        window.turned_away(others);
        EXPECT_EQ(window.size(), others);
    }
    // A turned-away request never widens it.
    window.turned_away(10);
    EXPECT_EQ(window.size(), 4u);

    // One more after each window's worth of files.
    for (int i = 0; i < 3; ++i) {
        window.arrived();
    }
    EXPECT_EQ(window.size(), 4u);
    window.arrived();
    EXPECT_EQ(window.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        window.arrived();
    }
    EXPECT_EQ(window.size(), 6u);

    // Turned away with nothing else in flight: one at a time, and back from there.
    window.turned_away(0);
    EXPECT_EQ(window.size(), 1u);
    window.arrived();
    EXPECT_EQ(window.size(), 2u);
    // What arrived before it was turned away again does not count.
    window.arrived();
    window.turned_away(2);
    window.arrived();
    EXPECT_EQ(window.size(), 2u);
    window.arrived();
    EXPECT_EQ(window.size(), 3u);
}

}  // namespace
}  // namespace tessovar::update
