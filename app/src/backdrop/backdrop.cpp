#include "app/src/backdrop/backdrop.hpp"

#include "app/src/backdrop/park_miller.hpp"
#include "app/src/backdrop/scene_layout.hpp"

namespace tessovar::app::backdrop {

namespace {

// Stars fill the upper part of the sky only, above the terrain's highest hills.
constexpr float kStarBand = 0.45f;
// A few stars are bigger than the rest.
constexpr float kBigStarAbove = 0.85f;
constexpr float kBigStar = 4;
constexpr float kSmallStar = 3;
constexpr float kShortestTwinkle = 2;
constexpr float kTwinkleSpread = 3;

// Sparks leave the fire around its middle, spread over 50 px, and drift up to 30 px either way.
constexpr float kSparkCentre = 64;
constexpr float kSparkStartSpread = 50;
constexpr float kSparkDriftSpread = 60;

}  // namespace

Backdrop::Backdrop() {
    ParkMiller random(kSeed);
    // The draws are sequenced statement by statement: their order is part of the look.
    for (Star& star : stars) {
        float r1 = random.next();
        float r2 = random.next();
        float r3 = random.next();
        float r4 = random.next();
        float r5 = random.next();
        star.x = r1 * static_cast<float>(kSceneWidth);
        star.y = r2 * static_cast<float>(kSceneHeight) * kStarBand;
        star.size = r3 > kBigStarAbove ? kBigStar : kSmallStar;
        star.period = r4 * kTwinkleSpread + kShortestTwinkle;
        star.phase = r5;
    }
    for (Spark& spark : sparks) {
        float r1 = random.next();
        float r2 = random.next();
        float r3 = random.next();
        spark.x0 = (r1 - 0.5f) * kSparkStartSpread + kSparkCentre;
        spark.dx = (r2 - 0.5f) * kSparkDriftSpread;
        spark.phase = r3;
    }
}

}  // namespace tessovar::app::backdrop
