/*
 * Turns elapsed seconds into the state of every moving part. Each animation's progress is the
 * fractional part of seconds over its period, sometimes shifted by an element's phase, and a shape
 * function maps it to an opacity or position. scene_at makes these calls per element and keeps
 * nothing between calls.
 */
#include "app/src/backdrop/scene_state.hpp"

#include <algorithm>
#include <cmath>

#include "app/src/backdrop/scene_layout.hpp"

namespace tessovar::app::backdrop {

namespace {

// Subtracting the floor keeps negative values in [0, 1): -0.25 gives 0.75.
double fraction(double value) {
    return value - std::floor(value);
}

}  // namespace

double cycle_progress(double seconds, double duration) {
    // floor rather than fmod, so that times before the start still land in [0, 1).
    return fraction(seconds / duration);
}

double phase_eased(double progress, double phase) {
    return fraction(progress + phase);
}

double twinkle(double p) {
    // b climbs from 0 to 1 over the first half and falls back; e eases it quadratically, so p =
    // 0.25 gives b = 0.5 and e = 0.5.
    double b = p < 0.5 ? 2 * p : 2 - 2 * p;
    double e = b < 0.5 ? 2 * b * b : 1 - (2 - 2 * b) * (2 - 2 * b) / 2;
    return e * kStarSwing + kStarLowest;
}

double star_opacity(const Star& star, double seconds) {
    return twinkle(phase_eased(cycle_progress(seconds, star.period), star.phase));
}

double strip_left(double t) {
    return -std::fmod(t * kPanoramaWidth + kStripStart, kPanoramaWidth);
}

double glint(double t) {
    if (t < kGlintStart) {
        return 0;
    }
    // b is the position inside the glint window, which fades in and out over kGlintFade at each
    // end.
    double b = std::clamp((t - kGlintStart) / kGlintLength, 0.0, 1.0);
    if (b < kGlintFade) {
        return b / kGlintFade;
    }
    if (b > 1 - kGlintFade) {
        return (1 - b) / kGlintFade;
    }
    return 1;
}

double glow_opacity(double t) {
    double stepped = t < 0.5 ? 0 : 1;
    return kGlowLowest + kGlowSwing * stepped;
}

SparkLook spark_look(const Spark& spark, double p) {
    // Opacity falls linearly as the spark rises: p = 0.5 gives 0.5.
    return {spark.x0 + spark.dx * p, kSparkStartTop - kSparkRise * p, 1 - p};
}

SceneState scene_at(const Backdrop& scene, double seconds) {
    SceneState state;
    for (std::size_t i = 0; i < kStarCount; ++i) {
        state.star_opacity[i] = star_opacity(scene.stars[i], seconds);
    }
    state.strip_left = strip_left(cycle_progress(seconds, kStripPeriod));
    state.eyes_opacity = glint(cycle_progress(seconds, kEyesPeriod));
    state.glow_opacity = glow_opacity(cycle_progress(seconds, kGlowPeriod));
    // All sparks share one cycle and differ only by their own phase.
    double spark_progress = cycle_progress(seconds, kSparkPeriod);
    for (std::size_t i = 0; i < kSparkCount; ++i) {
        const Spark& spark = scene.sparks[i];
        state.sparks[i] = spark_look(spark, phase_eased(spark_progress, spark.phase));
    }
    return state;
}

}  // namespace tessovar::app::backdrop
