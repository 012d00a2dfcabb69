/*
 * Tests a fixed, seeded backdrop scene: a Park–Miller generator fills the stars and sparks when a
 * Backdrop is built, and scene_at turns a time in seconds into positions and opacities.
 * star_stripes splits the stars into horizontal bands, and star_moment gives the last time each
 * band took its turn. frame_at rounds the scene state at those moments to device pixels and 8-bit
 * alphas. The tests pin the exact order of the draws, the range of every value, each periodic
 * timing and the rule that a stripe's stars stay unchanged between its turns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string_view>

#include "app/src/backdrop/backdrop.hpp"
#include "app/src/backdrop/park_miller.hpp"
#include "app/src/backdrop/scene_frame.hpp"
#include "app/src/backdrop/scene_layout.hpp"
#include "app/src/backdrop/scene_state.hpp"

namespace tessovar::app::backdrop {
namespace {

// Tolerance for values the scene computes in doubles. Checks that pass through float fields use
// the looser 1e-6.
constexpr double kNear = 1e-9;

TEST(ParkMiller, ReachesTheMinimalStandardCheckValue) {
    // Park and Miller's own check: from seed 1 the 10000th state is 1043618065.
    ParkMiller random(1);
    // Only the state after the last draw is checked; the values returned along the way are
    // discarded.
    for (int i = 0; i < 10000; ++i) {
        random.next();
    }
    EXPECT_EQ(random.state(), 1043618065);
}

TEST(Backdrop, FirstStarIsTheFirstDrawTimesTheWidth) {
    // A default build uses the fixed seed. The first state, divided by 2^31 and scaled by 1120,
    // gives x ≈ 0.0614.
    Backdrop scene;
    // 16807 × 7 = 117649, below the modulus; the product with 1120 is exact in a float.
    EXPECT_EQ(scene.stars[0].x, 117649.0 / 2147483648.0 * 1120.0);
}

TEST(Backdrop, TwoBuildsAreIdentical) {
    // Building touches no clock and no global random source, so two builds compare equal field by
    // field through Backdrop's operator==.
    EXPECT_EQ(Backdrop(), Backdrop());
}

TEST(Backdrop, SparksTakeTheDrawsAfterTheStars) {
    // Replays the generator the way Backdrop uses it: five draws per star before any spark.
    // Changing how many draws a star takes moves every spark.
    ParkMiller random(kSeed);
    for (int i = 0; i < 5 * static_cast<int>(kStarCount); ++i) {
        random.next();
    }
    // The draws are taken as float, matching the fields the scene stores, so the comparisons below
    // can be exact.
    float r1 = random.next();
    float r2 = random.next();
    float r3 = random.next();
    Spark first = Backdrop().sparks[0];
    // A draw of 0.5 puts the spark at x0 = 64 with no drift. The full draw range spreads x0 over
    // 39 to 89 and dx over ±30.
    EXPECT_EQ(first.x0, (r1 - 0.5f) * 50 + 64);
    EXPECT_EQ(first.dx, (r2 - 0.5f) * 60);
    EXPECT_EQ(first.phase, r3);
}

TEST(Backdrop, EveryValueIsInItsRange) {
    Backdrop scene;
    int big = 0;
    for (const Star& star : scene.stars) {
        EXPECT_GE(star.x, 0);
        EXPECT_LT(star.x, 1120);
        EXPECT_GE(star.y, 0);
        // x is half-open below the width 1120, while y may reach 315 itself.
        EXPECT_LE(star.y, 315);
        EXPECT_TRUE(star.size == 3 || star.size == 4) << star.size;
        big += star.size == 4 ? 1 : 0;
        EXPECT_GE(star.period, 2);
        EXPECT_LE(star.period, 5);
        EXPECT_GT(star.phase, 0);
        EXPECT_LT(star.phase, 1);
    }
    // About 15 % of the stars are big; both sizes must occur.
    EXPECT_GT(big, 0);
    EXPECT_LT(big, 90);
    for (const Spark& spark : scene.sparks) {
        // These bounds are (r − 0.5) × 50 + 64 at r = 0 and r = 1.
        EXPECT_GE(spark.x0, 39);
        EXPECT_LE(spark.x0, 89);
        EXPECT_GE(spark.dx, -30);
        EXPECT_LE(spark.dx, 30);
    }
}

// One timed sample: the gtest name, the input time and the expected value.
struct MomentCase {
    std::string_view name;
    double seconds;
    double value;
};

// gtest accepts only alphanumeric parameter names, which every case name here is.
std::string case_name(const testing::TestParamInfo<MomentCase>& info) {
    return std::string(info.param.name);
}

class StripAt : public testing::TestWithParam<MomentCase> {};

// Worked case: 130 s is half of 260 s, so 1536 px past the start: −2200 − 1536 = −3736, then one
// wrap of 3072 gives −664. In 0.01 s the strip moves 30.72 / 260 ≈ 0.118154 px.
TEST_P(StripAt, IsAtItsPlace) {
    EXPECT_NEAR(scene_at(Backdrop(), GetParam().seconds).strip_left, GetParam().value, 1e-6);
}

// 3072 px per 260 s; the left edge jumps back by one picture width 872/3072 of the way through.
INSTANTIATE_TEST_SUITE_P(
    Times, StripAt,
    testing::Values(MomentCase{"Start", 0, -2200}, MomentCase{"OnePeriod", 260, -2200},
                    MomentCase{"TwoPeriods", 520, -2200}, MomentCase{"Quarter", 65, -2968},
                    MomentCase{"Half", 130, -664},
                    MomentCase{"JustBeforeTheJump", 872.0 / 3072 * 260 - 0.01, -3072 + 0.118154},
                    MomentCase{"JustAfterTheJump", 872.0 / 3072 * 260 + 0.01, -0.118154}),
    case_name);

class EyesAt : public testing::TestWithParam<MomentCase> {};

TEST_P(EyesAt, HaveTheirOpacity) {
    // The times imply an 11 s cycle: 8.58 = 0.78 × 11 and 9.02 = 0.82 × 11. HalfIn at 8.8 s is the
    // midpoint of the fade in, and 19.5 and 20.5 s are 8.5 and 9.5 s one cycle later.
    EXPECT_NEAR(scene_at(Backdrop(), GetParam().seconds).eyes_opacity, GetParam().value, kNear);
}

// Progress 0.78 is 8.58 s; the fade in ends at 9.02 s, the fade out runs from 10.34 to 10.78 s.
INSTANTIATE_TEST_SUITE_P(
    Times, EyesAt,
    testing::Values(MomentCase{"Start", 0, 0}, MomentCase{"BeforeTheGlint", 8.57, 0},
                    MomentCase{"HalfIn", 8.8, 0.5}, MomentCase{"Lit", 9.5, 1},
                    MomentCase{"StillLit", 10.3, 1}, MomentCase{"HalfOut", 10.56, 0.5},
                    MomentCase{"DarkAgain", 10.9, 0}, MomentCase{"NextCycleDark", 19.5, 0},
                    MomentCase{"NextCycleLit", 20.5, 1}),
    case_name);

TEST(Eyes, AreDarkForTheFirst858Seconds) {
    Backdrop scene;
    // 1716 samples 5 ms apart. ASSERT stops at the first lit sample instead of reporting every
    // later one.
    for (int ms = 0; ms < 8580; ms += 5) {
        ASSERT_EQ(scene_at(scene, ms / 1000.0).eyes_opacity, 0) << ms << " ms";
    }
    // Just past 8.58 s the fade in has begun.
    EXPECT_GT(scene_at(scene, 8.6).eyes_opacity, 0);
}

class GlowAt : public testing::TestWithParam<MomentCase> {};

TEST_P(GlowAt, StepsBetweenTwoOpacities) {
    // Exact comparison, because the glow jumps between two constants rather than fading. The
    // samples sit on either side of a step near 0.18 s and of the next one 0.36 s later.
    EXPECT_EQ(scene_at(Backdrop(), GetParam().seconds).glow_opacity, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Times, GlowAt,
                         testing::Values(MomentCase{"Start", 0, 0.75},
                                         MomentCase{"BeforeTheStep", 0.17, 0.75},
                                         MomentCase{"AfterTheStep", 0.19, 1},
                                         MomentCase{"NextRoundLow", 0.53, 0.75},
                                         MomentCase{"NextRoundHigh", 0.55, 1}),
                         case_name);

class TwinkleAt : public testing::TestWithParam<MomentCase> {};

// Here `seconds` is the eased progress of the star's cycle.
TEST_P(TwinkleAt, RisesAndFallsWithEase) {
    // The expected values fit 0.15 + 0.75 × e, with quadratic easing over each half. At 0.125 the
    // rise is half done, e = 2 × 0.25² = 0.125, giving 0.15 + 0.09375 = 0.24375.
    EXPECT_NEAR(twinkle(GetParam().seconds), GetParam().value, kNear);
}

INSTANTIATE_TEST_SUITE_P(
    Progress, TwinkleAt,
    testing::Values(MomentCase{"Dimmest", 0, 0.15}, MomentCase{"EaseIn", 0.125, 0.24375},
                    MomentCase{"Midway", 0.25, 0.525}, MomentCase{"Brightest", 0.5, 0.9},
                    MomentCase{"Falling", 0.75, 0.525}, MomentCase{"EaseOut", 0.875, 0.24375}),
    case_name);

TEST(Stars, TwinkleFromTheirOwnPhase) {
    Backdrop scene;
    // Three spread star indices. The tolerance is 1e-6 because phase and period are floats.
    for (std::size_t i : {0u, 41u, 89u}) {
        const Star& star = scene.stars[i];
        // The star's own cycle starts (dimmest) where its phase completes a round.
        double dimmest = (1 - star.phase) * star.period;
        EXPECT_NEAR(scene_at(scene, dimmest).star_opacity[i], 0.15, 1e-6) << i;
        // Half a period after the dimmest moment the star is at its brightest. A quarter period in
        // it stands halfway up the swing.
        EXPECT_NEAR(scene_at(scene, dimmest + star.period / 2).star_opacity[i], 0.9, 1e-6) << i;
        EXPECT_NEAR(scene_at(scene, dimmest + star.period / 4).star_opacity[i], 0.525, 1e-6) << i;
    }
}

TEST(Sparks, RiseDriftAndFade) {
    Backdrop scene;
    for (std::size_t i : {0u, 4u, 8u}) {
        const Spark& spark = scene.sparks[i];
        // Sparks share a 2.2 s cycle. This is when the given spark's own cycle begins.
        double start = (1 - spark.phase) * 2.2;
        // 1e-9 past the start, so the cycle has just begun rather than sitting on the wrap.
        SparkLook low = scene_at(scene, start + 1e-9).sparks[i];
        EXPECT_NEAR(low.left, spark.x0, 1e-6);
        EXPECT_NEAR(low.top, 38, 1e-6);
        EXPECT_NEAR(low.opacity, 1, 1e-6);
        SparkLook half = scene_at(scene, start + 1.1).sparks[i];
        // The float fields are widened first, so the expected value is computed in double like the
        // scene's.
        EXPECT_NEAR(half.left, double{spark.x0} + double{spark.dx} / 2, 1e-6);
        // The rise is linear: 110 px in half a cycle, from a top of 38.
        EXPECT_NEAR(half.top, 38 - 110, 1e-6);
        EXPECT_NEAR(half.opacity, 0.5, 1e-6);
    }
}

TEST(StarStripes, CutTheSkyWhereNoStarIsCut) {
    Backdrop scene;
    StarStripes stripes = star_stripes(scene);
    EXPECT_EQ(stripes.edges.front(), 0);
    int bottom = stripes.edges.back();
    for (std::size_t k = 0; k + 1 < stripes.edges.size(); ++k) {
        // About even shares: none less than half of one.
        EXPECT_GE(stripes.edges[k + 1] - stripes.edges[k], bottom / kStarStripes / 2) << k;
    }
    int lowest = 0;
    for (std::size_t i = 0; i < kStarCount; ++i) {
        const Star& star = scene.stars[i];
        auto k = static_cast<std::size_t>(stripes.of_star[i]);
        ASSERT_LT(k, static_cast<std::size_t>(kStarStripes)) << i;
        // A star covers rows floor(y) up to ceil(y + size). Its stripe must hold all of them, so
        // redrawing one stripe never cuts a star.
        EXPECT_LE(stripes.edges[k], std::floor(star.y)) << i;
        EXPECT_GE(stripes.edges[k + 1], std::ceil(star.y + star.size)) << i;
        lowest = std::max(lowest, static_cast<int>(std::ceil(star.y + star.size)));
    }
    // The last edge is the lowest star's bottom row, not the sky's height.
    EXPECT_EQ(bottom, lowest);
}

struct TurnCase {
    std::string_view name;
    int stripe;
    double seconds;
    double moment;
};

class StarMoment : public testing::TestWithParam<TurnCase> {};

TEST_P(StarMoment, IsTheStripesLastTurn) {
    // Worked case LastLater: stripe 3 turns at 3/60 + n × 4/60. At 600.5/60 s the latest such turn
    // is n = 149, which is 599/60 = 10 − 1/60. Times before zero go back a round as well.
    EXPECT_NEAR(star_moment(GetParam().stripe, GetParam().seconds), GetParam().moment, kNear);
}

// Four stripes take turns a sixtieth of a second apart, so each comes round every 4/60 s.
INSTANTIATE_TEST_SUITE_P(
    Turns, StarMoment,
    testing::Values(TurnCase{"FirstAtTheStart", 0, 0, 0},
                    TurnCase{"FirstJustBeforeItsNextTurn", 0, 4.0 / 60 - 1e-6, 0},
                    TurnCase{"FirstAtItsNextTurn", 0, 4.0 / 60, 4.0 / 60},
                    TurnCase{"SecondBeforeItsFirstTurn", 1, 0, -3.0 / 60},
                    TurnCase{"SecondAtItsFirstTurn", 1, 1.0 / 60, 1.0 / 60},
                    TurnCase{"LastLater", 3, 10.0 + 1.0 / 120, 10.0 - 1.0 / 60},
                    TurnCase{"BeforeTheStart", 2, -0.01, -2.0 / 60}),
    [](const testing::TestParamInfo<TurnCase>& info) { return std::string(info.param.name); });

struct FrameCase {
    std::string_view name;
    double seconds;
    double pixel_ratio;
};

class FrameAt : public testing::TestWithParam<FrameCase> {};

// A frame is the scene's moment in what a screen shows: whole device pixels and 8-bit alphas,
// each star at its stripe's last turn.
TEST_P(FrameAt, ShowsTheMomentOnTheScreensGrid) {
    Backdrop scene;
    StarStripes stripes = star_stripes(scene);
    const FrameCase& c = GetParam();
    Frame frame = frame_at(scene, stripes, c.seconds, c.pixel_ratio);
    SceneState state = scene_at(scene, c.seconds);
    // At 9.5 s the strip has moved 112.25 px to −2312.25. At pixel ratio 2 this is −4624.49, which
    // rounds to −4624.
    EXPECT_EQ(frame.strip_left, std::lround(state.strip_left * c.pixel_ratio));
    EXPECT_EQ(frame.eyes_alpha, std::lround(state.eyes_opacity * 255));
    EXPECT_EQ(frame.glow_alpha, std::lround(state.glow_opacity * 255));
    for (std::size_t i = 0; i < kSparkCount; ++i) {
        const SparkLook& look = state.sparks[i];
        EXPECT_EQ(frame.sparks[i].left, std::lround((kCampfire.left + look.left) * c.pixel_ratio));
        EXPECT_EQ(frame.sparks[i].top, std::lround((kCampfire.top + look.top) * c.pixel_ratio));
        EXPECT_EQ(frame.sparks[i].alpha, std::lround(look.opacity * 255));
    }
    for (std::size_t i = 0; i < kStarCount; ++i) {
        double moment = star_moment(stripes.of_star[i], c.seconds);
        EXPECT_LE(moment, c.seconds) << i;
        // Each star's moment is at most one full round of the stripes old.
        EXPECT_GT(moment, c.seconds - kStarStripes * kStarTurn) << i;
        EXPECT_EQ(frame.star_alpha[i], std::lround(scene_at(scene, moment).star_opacity[i] * 255))
            << i;
    }
}

// AfterTheStripsJump at 74 s lies just past 872 / 3072 × 260 ≈ 73.80 s, where the strip wraps.
INSTANTIATE_TEST_SUITE_P(Moments, FrameAt,
                         testing::Values(FrameCase{"Start", 0, 1}, FrameCase{"Lit", 9.5, 1},
                                         FrameCase{"LitTwiceAsDense", 9.5, 2},
                                         FrameCase{"FadingOut", 10.56, 1.25},
                                         FrameCase{"AfterTheStripsJump", 74, 1.5}),
                         [](const testing::TestParamInfo<FrameCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Frames, StayTheSameBetweenAStripesTurns) {
    Backdrop scene;
    StarStripes stripes = star_stripes(scene);
    for (int k = 0; k < kStarStripes; ++k) {
        // 30 s is 450 whole rounds of 4/60 s, so stripe k's turn falls at 30 + k × kStarTurn.
        double turn = 30 + k * kStarTurn;
        Frame early = frame_at(scene, stripes, turn + 1e-6, 1);
        // Just before the same stripe's next turn: both times map to the same star_moment, so only
        // the stars of stripe k must match.
        Frame late = frame_at(scene, stripes, turn + kStarStripes * kStarTurn - 1e-6, 1);
        for (std::size_t i = 0; i < kStarCount; ++i) {
            if (stripes.of_star[i] == k) {
                EXPECT_EQ(early.star_alpha[i], late.star_alpha[i]) << k << " " << i;
            }
        }
    }
}

}  // namespace
}  // namespace tessovar::app::backdrop
