#pragma once

#include <array>
#include <cstddef>

namespace tessovar::app::backdrop {

inline constexpr std::size_t kStarCount = 90;
inline constexpr std::size_t kSparkCount = 9;
// The generator's seed: a fixed one, so every start shows the same sky.
inline constexpr int kSeed = 7;

// One twinkling star: its square's top-left corner and side in pixels, its twinkle period in
// seconds and where in that period it starts (a fraction).
struct Star {
    float x = 0;
    float y = 0;
    float size = 0;
    float period = 0;
    float phase = 0;

    bool operator==(const Star&) const = default;
};

// One campfire spark: where it starts (left, in the campfire's box), how far it drifts sideways
// while it rises, and where in the rise it starts (a fraction).
struct Spark {
    float x0 = 0;
    float dx = 0;
    float phase = 0;

    bool operator==(const Spark&) const = default;
};

// The data of the animated night scene, built once from the seeded generator and never changed.
// Every other part of the scene is a constant (scene_layout.hpp) or a formula of time
// (scene_state.hpp).
struct Backdrop {
    // Stars take the generator's first 450 draws (five each), then sparks the next 27.
    Backdrop();

    std::array<Star, kStarCount> stars;
    std::array<Spark, kSparkCount> sparks;

    bool operator==(const Backdrop&) const = default;
};

}  // namespace tessovar::app::backdrop
