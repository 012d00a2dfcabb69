/*
 * Turns palette colours into premultiplied pixels and flat films, composites them, and folds the
 * fixed veil and lower shade into the colours beneath them. sky_at gives the bare gradient,
 * under_dusk passes it through dusk_at's fold, and dusk_sky rounds the result to 8 bits. sky_bands
 * samples that once per device-pixel row and merges runs of equal colour into bands.
 */
#include "app/src/backdrop/dusk.hpp"

#include <algorithm>
#include <cmath>

#include "app/src/backdrop/scene_layout.hpp"

namespace tessovar::app::backdrop {

namespace {

std::uint8_t to_byte(double value) {
    // Out-of-range channels clamp before rounding; 0.5 gives 127.5, which lround makes 128.
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

widgets::Colour opaque_colour(const Pixel& pixel) {
    return {to_byte(pixel.red), to_byte(pixel.green), to_byte(pixel.blue), 255};
}

}  // namespace

Pixel pixel_of(widgets::Colour colour) {
    // Channels are premultiplied: (255, 0, 0, 128) becomes red ≈ 0.502 with alpha ≈ 0.502.
    double alpha = colour.alpha / 255.0;
    return {colour.red / 255.0 * alpha, colour.green / 255.0 * alpha, colour.blue / 255.0 * alpha,
            alpha};
}

Film film_of(widgets::Colour colour) {
    return {colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0};
}

Pixel over(const Pixel& top, const Pixel& bottom) {
    double keep = 1 - top.alpha;
    return {top.red + keep * bottom.red, top.green + keep * bottom.green,
            top.blue + keep * bottom.blue, top.alpha + keep * bottom.alpha};
}

Pixel through(const Film& film, const Pixel& pixel) {
    // The film's colour is scaled by the pixel's alpha so the result stays premultiplied; a fully
    // transparent pixel stays transparent.
    double covered = pixel.alpha * film.alpha;
    double keep = 1 - film.alpha;
    return {covered * film.red + keep * pixel.red, covered * film.green + keep * pixel.green,
            covered * film.blue + keep * pixel.blue, pixel.alpha};
}

Film veil() {
    return film_of(kVeil);
}

Film shade_at(double y, double height) {
    Film film = film_of(kShadeColour);
    // t is 0 at kShadeFrom of the height and 1 at the bottom, so the shade is absent above that
    // line and reaches kShadeAlpha at the bottom edge.
    double t = (y / height - kShadeFrom) / (1 - kShadeFrom);
    film.alpha = std::clamp(t, 0.0, 1.0) * kShadeAlpha / 255.0;
    return film;
}

Fold fold(std::initializer_list<Film> films) {
    // The default fold adds nothing and keeps everything, so an empty list leaves pixels
    // unchanged.
    Fold result;
    for (const Film& film : films) {
        // X → A·add + keep·X, then under the film: A·a·c + (1 − a)·(A·add + keep·X).
        double keep = 1 - film.alpha;
        result.red = film.alpha * film.red + keep * result.red;
        result.green = film.alpha * film.green + keep * result.green;
        result.blue = film.alpha * film.blue + keep * result.blue;
        // Keeps multiply: two films at alpha 0.5 leave keep 0.25.
        result.keep *= keep;
    }
    return result;
}

Pixel apply(const Fold& fold, const Pixel& pixel) {
    // The added colour is scaled by the pixel's alpha, as in through, so transparent pixels gain
    // nothing.
    return {pixel.alpha * fold.red + fold.keep * pixel.red,
            pixel.alpha * fold.green + fold.keep * pixel.green,
            pixel.alpha * fold.blue + fold.keep * pixel.blue, pixel.alpha};
}

Fold dusk_at(double y, double height) {
    return fold({veil(), shade_at(y, height)});
}

Pixel under_dusk(const Pixel& pixel, double y, double height) {
    return apply(dusk_at(y, height), pixel);
}

Pixel sky_at(double y, double height) {
    // Heights outside the scene take the end colours.
    double t = std::clamp(y / height, 0.0, 1.0);
    Pixel top = pixel_of(kSkyTop);
    Pixel bottom = pixel_of(kSkyBottom);
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return {mix(top.red, bottom.red), mix(top.green, bottom.green), mix(top.blue, bottom.blue), 1};
}

widgets::Colour dusk_sky(double y, double height) {
    return opaque_colour(under_dusk(sky_at(y, height), y, height));
}

std::vector<Band> sky_bands(double height, double bottom, double pixel_ratio) {
    std::vector<Band> bands;
    // Rows are counted in device pixels, rounded up: bottom 100.3 at ratio 2 gives 201 rows, the
    // last cut short at 100.3.
    int rows = static_cast<int>(std::ceil(bottom * pixel_ratio));
    for (int row = 0; row < rows; ++row) {
        // Each row is sampled at its centre, as shade_at asks.
        double y = (row + 0.5) / pixel_ratio;
        widgets::Colour colour = dusk_sky(y, height);
        double top = row / pixel_ratio;
        double next = std::min((row + 1) / pixel_ratio, bottom);
        // Equal 8-bit colours extend the previous band instead of adding one.
        if (!bands.empty() && bands.back().colour == colour) {
            bands.back().height = next - bands.back().top;
        } else {
            bands.push_back({top, next - top, colour});
        }
    }
    return bands;
}

}  // namespace tessovar::app::backdrop
