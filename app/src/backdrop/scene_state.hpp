#pragma once

#include <array>

#include "app/src/backdrop/backdrop.hpp"

// Every moving part of the night scene as a formula of time. The drawing item only places what
// these return, so the look of any moment can be checked without a window.
namespace tessovar::app::backdrop {

// How far an endless animation of `duration` seconds is into its current round, `seconds` after
// it started: a fraction in [0, 1).
double cycle_progress(double seconds, double duration);

// The phase easing of stars and sparks: the same cycle, shifted by the element's own phase.
double phase_eased(double progress, double phase);

// A star's opacity at eased progress `p`: up and down once per period with an ease-in-out,
// between 0.15 and 0.9.
double twinkle(double p);

// A star's opacity `seconds` after the scene started.
double star_opacity(const Star& star, double seconds);

// The terrain strip's left edge at progress `t` of its period: −2200 at the start, moving left
// and jumping back by exactly one picture width, so the seam between the copies never shows.
double strip_left(double t);

// The eyes' opacity at progress `t` of their cycle: dark until 0.78, then a short glint.
double glint(double t);

// The fire glow's opacity at progress `t` of its cycle: a step from 0.75 to 1 halfway.
double glow_opacity(double t);

// Where a spark is (relative to the campfire's box) and how visible, at eased progress `p`.
struct SparkLook {
    double left = 0;
    double top = 0;
    double opacity = 0;

    bool operator==(const SparkLook&) const = default;
};
SparkLook spark_look(const Spark& spark, double p);

// Everything that moves, at one moment.
struct SceneState {
    std::array<double, kStarCount> star_opacity{};
    double strip_left = 0;
    double eyes_opacity = 0;
    double glow_opacity = 0;
    std::array<SparkLook, kSparkCount> sparks{};
};

// The scene `seconds` after its animations started (they all start together, when the scene is
// first drawn).
SceneState scene_at(const Backdrop& scene, double seconds);

}  // namespace tessovar::app::backdrop
