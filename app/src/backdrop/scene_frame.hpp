#pragma once

#include <array>
#include <cstdint>

#include "app/src/backdrop/backdrop.hpp"

// What a frame of the scene shows, in what a screen can show: whole device pixels and 8-bit
// alphas. Two moments with equal frames look the same, so the item asks for a new frame only when
// this changes, and the scene's node touches only the parts that did.
namespace tessovar::app::backdrop {

// Stars twinkle over seconds, so a star need not take a new brightness every frame. The sky is
// cut into stripes that take turns, one stripe a sixtieth of a second: a frame repaints one stripe
// of sky with its stars rather than a sprinkle of single stars all over the sky, which a renderer
// that repaints only what changed pays for rect by rect. Each star thus moves on fifteen times a
// second, in steps too small to see.
inline constexpr int kStarStripes = 4;
inline constexpr double kStarTurn = 1.0 / 60;

// The sky from its top down to the lowest star, cut into stripes of about equal height at rows no
// star crosses, so that each star lies wholly in one stripe.
struct StarStripes {
    // Where the stripes meet, in whole logical pixels, top first: stripe k spans
    // [edges[k], edges[k + 1]).
    std::array<int, kStarStripes + 1> edges{};
    std::array<int, kStarCount> of_star{};

    bool operator==(const StarStripes&) const = default;
};
StarStripes star_stripes(const Backdrop& scene);

// The moment the stars of `stripe` show, `seconds` after the start: that stripe's last turn.
double star_moment(int stripe, double seconds);

struct SparkFrame {
    // The spark's top-left corner in device pixels of the scene.
    int left = 0;
    int top = 0;
    std::uint8_t alpha = 0;

    bool operator==(const SparkFrame&) const = default;
};

struct Frame {
    std::array<std::uint8_t, kStarCount> star_alpha{};
    // The strip's left edge in device pixels.
    int strip_left = 0;
    std::uint8_t eyes_alpha = 0;
    std::uint8_t glow_alpha = 0;
    std::array<SparkFrame, kSparkCount> sparks{};

    bool operator==(const Frame&) const = default;
};

// An opacity in [0, 1] as an 8-bit alpha.
std::uint8_t alpha_of(double opacity);
// A logical coordinate on the device-pixel grid of `pixel_ratio`.
int device_pixel(double logical, double pixel_ratio);

// The frame `seconds` after the start: scene_at's moment, with each star at its stripe's turn.
Frame frame_at(const Backdrop& scene, const StarStripes& stripes, double seconds,
               double pixel_ratio);

}  // namespace tessovar::app::backdrop
