#pragma once

#include "app/src/widgets/palette.hpp"
#include "app/src/window_size.hpp"

// Where every fixed part of the night scene sits and how it looks, in logical pixels of the
// launcher window (1120 × 700), from the scene's top-left corner. The drawing code and the tests
// read these, so nothing here is written twice.
namespace tessovar::app::backdrop {

using widgets::Colour;
using widgets::rgb;

struct Box {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// A CSS-like box shadow without offset: a Gaussian of half the blur as standard deviation over
// the box grown by the spread.
struct Glow {
    Colour colour;
    double blur = 0;
    double spread = 0;
};

// The scene fills the window.
inline constexpr double kSceneWidth = kWindowWidth;
inline constexpr double kSceneHeight = kWindowHeight;

// Layer 0: the sky, top to bottom.
inline constexpr Colour kSkyTop = rgb(0x050716);
inline constexpr Colour kSkyBottom = rgb(0x1B1F43);

// Layer 1: the stars.
inline constexpr Colour kStarColour = rgb(0xFFFFFF);
inline constexpr double kStarLowest = 0.15;
inline constexpr double kStarSwing = 0.75;

// Layer 2: the moon and its two craters (relative to the moon).
inline constexpr Box kMoon{650, 64, 56, 56};
inline constexpr Colour kMoonColour = rgb(0xF2EEDB);
inline constexpr Glow kMoonGlow{rgb(0xF2EEDB, 46), 60, 10};
inline constexpr Colour kCraterColour = rgb(0xD8D2B8);
inline constexpr Box kCraters[] = {{12, 14, 14, 10}, {30, 32, 10, 8}};

// Layer 3: the terrain strip, two copies of the panorama picture side by side.
inline constexpr const char* kPanorama = "panorama";
inline constexpr double kStripTop = 116;
inline constexpr double kPanoramaWidth = 3072;
inline constexpr double kPanoramaHeight = 704;
inline constexpr double kStripStart = 2200;
inline constexpr double kStripPeriod = 260;

// Layer 4: the veil over everything so far.
inline constexpr Colour kVeil = rgb(0x080A1E, 168);

// Layer 5: the eyes in the dark, a row of two small white rectangles.
inline constexpr Box kEyes{705.6, 364, 5, 3};
inline constexpr double kEyeGap = 6;
inline constexpr Colour kEyeColour = rgb(0xFFFFFF);
inline constexpr Glow kEyeGlow{rgb(0xFFFFFF, 153), 8, 2};
inline constexpr double kEyesPeriod = 11;
// Dark for 78 % of the cycle, then a glint over the next 20 % with 20 % of it to fade each way.
inline constexpr double kGlintStart = 0.78;
inline constexpr double kGlintLength = 0.2;
inline constexpr double kGlintFade = 0.2;

// Layer 6: the lower shade, a gradient from transparent at 45 % of the height to nearly opaque.
inline constexpr Colour kShadeColour = rgb(0x070A18);
inline constexpr double kShadeFrom = 0.45;
inline constexpr std::uint8_t kShadeAlpha = 242;

// Layer 7: the campfire's box; the glow, the sparks and the picture are relative to it.
inline constexpr Box kCampfire{619.2, 532, 128, 128};
inline constexpr const char* kFire = "fire";
inline constexpr Box kFireGlow{34, 40, 60, 60};
// Far beyond half the side: the glow is a circle.
inline constexpr double kFireGlowRadius = 9999;
inline constexpr Colour kFireGlowColour = widgets::palette::kFireOrange;
inline constexpr Glow kFireGlowShadow{rgb(0xFF8A2B, 89), 120, 70};
inline constexpr double kGlowPeriod = 0.36;
inline constexpr double kGlowLowest = 0.75;
inline constexpr double kGlowSwing = 0.25;

inline constexpr double kSparkSize = 4;
inline constexpr Colour kSparkColour = widgets::palette::kAmber;
inline constexpr double kSparkPeriod = 2.2;
inline constexpr double kSparkStartTop = 38;
inline constexpr double kSparkRise = 220;

}  // namespace tessovar::app::backdrop
