/*
 * Checks the backdrop's dusk films: that a film folded into a layer and the bottom under it looks
 * like the film drawn on top, that a fold of several films acts like applying them one by one, how
 * the lower shade's alpha grows, and that the sky bands tile the sky. Pixels are premultiplied and
 * compared within kNear, so only floating-point rounding may differ.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "app/src/backdrop/dusk.hpp"
#include "app/src/backdrop/scene_layout.hpp"

namespace tessovar::app::backdrop {
namespace {

constexpr double kNear = 1e-12;

void expect_same(const Pixel& actual, const Pixel& expected) {
    EXPECT_NEAR(actual.red, expected.red, kNear);
    EXPECT_NEAR(actual.green, expected.green, kNear);
    EXPECT_NEAR(actual.blue, expected.blue, kNear);
    EXPECT_NEAR(actual.alpha, expected.alpha, kNear);
}

// The film's straight channels times its alpha give the premultiplied pixel that over takes.
Pixel film_pixel(const Film& film) {
    return {film.red * film.alpha, film.green * film.alpha, film.blue * film.alpha, film.alpha};
}

struct StackCase {
    std::string_view name;
    Pixel layer;   // premultiplied
    Pixel bottom;  // opaque
};

class Folding : public testing::TestWithParam<StackCase> {};

// A film drawn over a layer and what lies under it looks exactly like the layer and the bottom
// each drawn through the film, with the film left out.
TEST_P(Folding, LooksTheSameAsTheFilmOnTop) {
    const StackCase& c = GetParam();
    // Three films: the veil, the shade partway down, and the shade half a pixel above the bottom.
    for (const Film& film : {veil(), shade_at(500, kSceneHeight), shade_at(699.5, kSceneHeight)}) {
        Pixel drawn = over(film_pixel(film), over(c.layer, c.bottom));
        Pixel folded = over(through(film, c.layer), through(film, c.bottom));
        expect_same(folded, drawn);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layers, Folding,
    testing::Values(StackCase{"Transparent", {0, 0, 0, 0}, {0.2, 0.3, 0.4, 1}},
                    StackCase{"OpaqueWhite", {1, 1, 1, 1}, {0.2, 0.3, 0.4, 1}},
                    StackCase{"HalfOrange", {0.5, 0.27, 0.08, 0.5}, {0.02, 0.03, 0.09, 1}},
                    StackCase{"FaintGlow", {0.03, 0.03, 0.027, 0.035}, {0.1, 0.1, 0.2, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(Folding, OneFoldActsLikeItsFilmsOneByOne) {
    const StackCase& c = GetParam();
    Film shade = shade_at(600, kSceneHeight);
    expect_same(apply(fold({veil(), shade}), c.layer), through(shade, through(veil(), c.layer)));
    // An empty fold leaves any layer unchanged.
    expect_same(apply(fold({}), c.layer), c.layer);
}

TEST(Dusk, TheShadeStartsAt45PercentAndDeepensToTheBottom) {
    // The shade is clear down to 315, which is 0.45 of 700; halfway between 315 and 700, at 507.5,
    // it reaches 121/255, half of the 242/255 at the bottom.
    EXPECT_EQ(shade_at(0, 700).alpha, 0);
    EXPECT_EQ(shade_at(315, 700).alpha, 0);
    EXPECT_NEAR(shade_at(507.5, 700).alpha, 121 / 255.0, kNear);
    EXPECT_NEAR(shade_at(700, 700).alpha, 242 / 255.0, kNear);
}

TEST(Dusk, BandsCoverTheSkyWithoutGapsOrRepeats) {
    for (double ratio : {1.0, 2.0}) {
        std::vector<Band> bands = sky_bands(700, 484, ratio);
        ASSERT_FALSE(bands.empty());
        EXPECT_EQ(bands.front().top, 0);
        for (std::size_t i = 1; i < bands.size(); ++i) {
            // Each band starts where the last one ended, and neighbouring bands never share a
            // colour.
            EXPECT_DOUBLE_EQ(bands[i].top, bands[i - 1].top + bands[i - 1].height) << i;
            EXPECT_NE(bands[i].colour, bands[i - 1].colour) << i;
        }
        // The last band ends exactly at the sky's height, at both pixel ratios.
        EXPECT_DOUBLE_EQ(bands.back().top + bands.back().height, 484);
    }
}

TEST(Dusk, TheTopBandIsTheSkyUnderTheVeil) {
    // Row 0 shows the gradient at its centre, under the veil (the shade is clear up there).
    Pixel expected = over(film_pixel(veil()), sky_at(0.5, 700));
    widgets::Colour top = sky_bands(700, 484, 1).front().colour;
    // The band holds bytes and the expectation values in [0, 1], so a tolerance of 0.5 leaves room
    // only for rounding to the nearest byte.
    EXPECT_NEAR(top.red, expected.red * 255, 0.5);
    EXPECT_NEAR(top.green, expected.green * 255, 0.5);
    EXPECT_NEAR(top.blue, expected.blue * 255, 0.5);
    EXPECT_EQ(top.alpha, 255);
}

}  // namespace
}  // namespace tessovar::app::backdrop
