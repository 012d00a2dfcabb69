#pragma once

#include <initializer_list>
#include <vector>

#include "app/src/widgets/palette.hpp"

// The veil and the lower shade are flat layers that never move. Instead of drawing them over the
// whole window every frame, their effect is folded into the colours of the layers beneath:
// under a flat layer of colour c and alpha a, a pixel X shows as a·c + (1 − a)·X, and a stack of
// layers under it looks the same when each of them has its colours replaced that way. A frame
// then fills the window once instead of three times.
namespace tessovar::app::backdrop {

// A colour in [0, 1] per channel, premultiplied by its alpha.
struct Pixel {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
};

// A flat layer over the scene at one height: straight colour and alpha.
struct Film {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
};

Pixel pixel_of(widgets::Colour colour);
Film film_of(widgets::Colour colour);

// `top` drawn over `bottom`.
Pixel over(const Pixel& top, const Pixel& bottom);
// A pixel of a layer under `film`, as it must be drawn for the film to be left out. Its alpha
// stays, so what lies further below is covered exactly as before.
Pixel through(const Film& film, const Pixel& pixel);

// The veil, over everything from the terrain strip down.
Film veil();
// The lower shade at the logical height `y` of a scene `height` tall (a CSS gradient: a pixel
// row shows the value at its centre, so pass the centre).
Film shade_at(double y, double height);

// What a stack of films (bottom first) does to any pixel under it: each premultiplied channel
// becomes alpha × add + keep × channel. Worked out once per row, then applied to every pixel.
struct Fold {
    double red = 0;
    double green = 0;
    double blue = 0;
    double keep = 1;
};
Fold fold(std::initializer_list<Film> films);
Pixel apply(const Fold& fold, const Pixel& pixel);

// The fold for the layers under the veil, at height `y`: the veil, then the shade over it.
Fold dusk_at(double y, double height);
Pixel under_dusk(const Pixel& pixel, double y, double height);

// The sky's own gradient colour at height `y`.
Pixel sky_at(double y, double height);
// The sky as it shows under the veil and the shade at height `y`, in 8 bits.
widgets::Colour dusk_sky(double y, double height);

// A stretch of device-pixel rows that all show the same colour.
struct Band {
    double top = 0;  // logical pixels
    double height = 0;
    widgets::Colour colour;
};

// The sky as it shows under the veil and the shade, from the top down to `bottom`, as bands of
// flat colour, one per run of device-pixel rows whose 8-bit colour is the same. Flat fills are
// the cheapest thing a renderer draws: a software rasteriser fills them like a clear.
std::vector<Band> sky_bands(double height, double bottom, double pixel_ratio);

}  // namespace tessovar::app::backdrop
