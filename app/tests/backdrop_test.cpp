#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "app/src/backdrop/backdrop.hpp"
#include "app/src/backdrop/park_miller.hpp"
#include "app/src/backdrop/scene_layout.hpp"
#include "app/src/backdrop/scene_state.hpp"

namespace tessovar::app::backdrop {
namespace {

constexpr double kNear = 1e-9;

TEST(ParkMiller, ReachesTheMinimalStandardCheckValue) {
    // Park and Miller's own check: from seed 1 the 10000th state is 1043618065.
    ParkMiller random(1);
    for (int i = 0; i < 10000; ++i) {
        random.next();
    }
    EXPECT_EQ(random.state(), 1043618065);
}

TEST(Backdrop, FirstStarIsTheFirstDrawTimesTheWidth) {
    Backdrop scene;
    // 16807 × 7 = 117649, below the modulus; the product with 1120 is exact in a float.
    EXPECT_EQ(scene.stars[0].x, 117649.0 / 2147483648.0 * 1120.0);
}

TEST(Backdrop, TwoBuildsAreIdentical) {
    EXPECT_EQ(Backdrop(), Backdrop());
}

TEST(Backdrop, SparksTakeTheDrawsAfterTheStars) {
    ParkMiller random(kSeed);
    for (int i = 0; i < 5 * static_cast<int>(kStarCount); ++i) {
        random.next();
    }
    float r1 = random.next();
    float r2 = random.next();
    float r3 = random.next();
    Spark first = Backdrop().sparks[0];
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
        EXPECT_GE(spark.x0, 39);
        EXPECT_LE(spark.x0, 89);
        EXPECT_GE(spark.dx, -30);
        EXPECT_LE(spark.dx, 30);
    }
}

struct MomentCase {
    std::string_view name;
    double seconds;
    double value;
};

std::string case_name(const testing::TestParamInfo<MomentCase>& info) {
    return std::string(info.param.name);
}

class StripAt : public testing::TestWithParam<MomentCase> {};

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
    for (int ms = 0; ms < 8580; ms += 5) {
        ASSERT_EQ(scene_at(scene, ms / 1000.0).eyes_opacity, 0) << ms << " ms";
    }
    EXPECT_GT(scene_at(scene, 8.6).eyes_opacity, 0);
}

class GlowAt : public testing::TestWithParam<MomentCase> {};

TEST_P(GlowAt, StepsBetweenTwoOpacities) {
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
    for (std::size_t i : {0u, 41u, 89u}) {
        const Star& star = scene.stars[i];
        // The star's own cycle starts (dimmest) where its phase completes a round.
        double dimmest = (1 - star.phase) * star.period;
        EXPECT_NEAR(scene_at(scene, dimmest).star_opacity[i], 0.15, 1e-6) << i;
        EXPECT_NEAR(scene_at(scene, dimmest + star.period / 2).star_opacity[i], 0.9, 1e-6) << i;
        EXPECT_NEAR(scene_at(scene, dimmest + star.period / 4).star_opacity[i], 0.525, 1e-6) << i;
    }
}

TEST(Sparks, RiseDriftAndFade) {
    Backdrop scene;
    for (std::size_t i : {0u, 4u, 8u}) {
        const Spark& spark = scene.sparks[i];
        double start = (1 - spark.phase) * 2.2;
        SparkLook low = scene_at(scene, start + 1e-9).sparks[i];
        EXPECT_NEAR(low.left, spark.x0, 1e-6);
        EXPECT_NEAR(low.top, 38, 1e-6);
        EXPECT_NEAR(low.opacity, 1, 1e-6);
        SparkLook half = scene_at(scene, start + 1.1).sparks[i];
        EXPECT_NEAR(half.left, double{spark.x0} + double{spark.dx} / 2, 1e-6);
        EXPECT_NEAR(half.top, 38 - 110, 1e-6);
        EXPECT_NEAR(half.opacity, 0.5, 1e-6);
    }
}

}  // namespace
}  // namespace tessovar::app::backdrop
