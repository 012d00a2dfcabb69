/*
 * Turns a moment of the scene into what a screen can show. star_stripes runs once per scene: it
 * cuts the sky into stripes at rows no star crosses and gives each star its stripe. frame_at then
 * takes that result with a time and pixel ratio, stepping each star only at its stripe's turn and
 * rounding everything else to device pixels and 8-bit alphas.
 */
#include "app/src/backdrop/scene_frame.hpp"

#include <algorithm>
#include <cmath>

#include "app/src/backdrop/scene_layout.hpp"
#include "app/src/backdrop/scene_state.hpp"

namespace tessovar::app::backdrop {

namespace {

// The rows a star's square touches, in whole logical pixels: [top, bottom).
int top_row(const Star& star) {
    return static_cast<int>(std::floor(star.y));
}

int bottom_row(const Star& star) {
    return static_cast<int>(std::ceil(star.y + star.size));
}

}  // namespace

// Each inner edge starts at an even share and searches outward, below first, for a free row.
// Example: bottom 100, k 1, one star over rows 23 to 27: rows 25, 26 and 24 are crossed, row 27 is
// not (a star's own bottom counts as free), so the edge is 27.
StarStripes star_stripes(const Backdrop& scene) {
    int bottom = 0;
    for (const Star& star : scene.stars) {
        bottom = std::max(bottom, bottom_row(star));
    }
    auto crossed = [&scene](int row) {
        return std::any_of(scene.stars.begin(), scene.stars.end(), [row](const Star& star) {
            return top_row(star) < row && row < bottom_row(star);
        });
    };
    StarStripes stripes;
    // edges.front() stays 0 from value-initialization.
    stripes.edges.back() = bottom;
    for (int k = 1; k < kStarStripes; ++k) {
        // The free row nearest to an even share, never before the previous edge.
        int wanted = bottom * k / kStarStripes;
        int edge = wanted;
        for (int step = 0; step <= bottom; ++step) {
            if (wanted + step < bottom && !crossed(wanted + step)) {
                edge = wanted + step;
                break;
            }
            if (wanted - step > stripes.edges[k - 1] && !crossed(wanted - step)) {
                edge = wanted - step;
                break;
            }
        }
        // The max keeps the edges non-decreasing, so a stripe may be empty.
        stripes.edges[k] = std::max(edge, stripes.edges[k - 1]);
    }
    for (std::size_t i = 0; i < kStarCount; ++i) {
        int top = top_row(scene.stars[i]);
        // The first edge past the star's top ends its stripe. With edges {0, 27, 50, 75, 100}, a
        // top of 27 or 30 lands on 50 at index 2, giving stripe 1.
        auto next = std::upper_bound(stripes.edges.begin() + 1, stripes.edges.end(), top);
        stripes.of_star[i] = static_cast<int>(next - stripes.edges.begin()) - 1;
    }
    return stripes;
}

// Example, stripe 1 at 0.1 s: the round is 4/60, and (0.1 − 1/60) / (4/60) floors to 1, giving
// 5/60. Times before a stripe's first turn give a negative moment.
double star_moment(int stripe, double seconds) {
    constexpr double kRound = kStarStripes * kStarTurn;
    double first = stripe * kStarTurn;
    return std::floor((seconds - first) / kRound) * kRound + first;
}

// 0.5 becomes 127.5, which lround takes to 128.
std::uint8_t alpha_of(double opacity) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
}

int device_pixel(double logical, double pixel_ratio) {
    return static_cast<int>(std::lround(logical * pixel_ratio));
}

Frame frame_at(const Backdrop& scene, const StarStripes& stripes, double seconds,
               double pixel_ratio) {
    // scene_at's formulas, one by one: the stars have moments of their own.
    Frame frame;
    for (std::size_t i = 0; i < kStarCount; ++i) {
        double moment = star_moment(stripes.of_star[i], seconds);
        frame.star_alpha[i] = alpha_of(star_opacity(scene.stars[i], moment));
    }
    frame.strip_left = device_pixel(strip_left(cycle_progress(seconds, kStripPeriod)), pixel_ratio);
    frame.eyes_alpha = alpha_of(glint(cycle_progress(seconds, kEyesPeriod)));
    frame.glow_alpha = alpha_of(glow_opacity(cycle_progress(seconds, kGlowPeriod)));
    double spark_progress = cycle_progress(seconds, kSparkPeriod);
    for (std::size_t i = 0; i < kSparkCount; ++i) {
        const Spark& spark = scene.sparks[i];
        SparkLook look = spark_look(spark, phase_eased(spark_progress, spark.phase));
        // The campfire offset is added before rounding, so each coordinate rounds once.
        frame.sparks[i] = {device_pixel(kCampfire.left + look.left, pixel_ratio),
                           device_pixel(kCampfire.top + look.top, pixel_ratio),
                           alpha_of(look.opacity)};
    }
    return frame;
}

}  // namespace tessovar::app::backdrop
