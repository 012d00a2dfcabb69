#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <vector>

#include "app/src/assets.hpp"
#include "app/src/backdrop/scene_frame.hpp"

// The scene's still pictures, made once per window scale and kept as textures: the glowing parts
// (moon, eye, fire glow) with their blurred shadows already under them, and the terrain strip in
// two slices. The veil and the lower shade are folded into whatever lies under them (dusk.hpp).
// Every picture is placed on whole device pixels and drawn 1:1, so the cheapest sampling shows it
// exactly and no layer is filtered twice.
namespace tessovar::app::backdrop {

// A picture and where it goes in the scene, in logical pixels.
struct Sprite {
    QImage image;
    QRectF rect;
};

// The moon with its craters and glow, as it shows under the veil, in a scene `height` tall.
Sprite moon_sprite(qreal pixel_ratio, qreal height);
// One eye with its glint, under the lower shade; the second eye is the same picture moved right
// by the eye's width and the gap.
Sprite eye_sprite(qreal pixel_ratio, qreal height);
// The fire glow: a circle with its wide soft shadow.
Sprite fire_glow_sprite(qreal pixel_ratio);

// The panorama picture cut into what the strip needs. Rows above `open_until` (logical pixels from
// the scene's top; the stars reach down to there) stay `open`: the outline's see-through gaps show
// the sky and the stars behind them. Below it nothing but the sky lies behind the strip, and the
// sky is the same all along a row, so the `solid` rows carry it folded into their gaps: opaque in
// every pixel, they need no blending and no sky under them. Rows that are wholly transparent or
// below the scene are dropped. Tops are logical pixels from the strip's top.
struct StripPictures {
    QImage open;
    qreal open_top = 0;
    QImage solid;
    qreal solid_top = 0;
};
StripPictures strip_pictures(QImage panorama, qreal pixel_ratio, qreal height, qreal open_until);

// A part of a picture and where it lies in it, in pixels.
struct Piece {
    QImage image;
    QRect where;
};
// The picture cut into columns `width` pixels wide, each trimmed to the pixels that are not
// wholly transparent; empty columns are left out.
std::vector<Piece> pieces(const QImage& picture, int width);

// A see-through picture whose top row lies at logical height `top` of a scene `height` tall, with
// the sky behind it folded in: opaque, as it shows where nothing else lies behind it.
QImage with_sky(QImage picture, qreal top, qreal pixel_ratio, qreal height);

// Every picture the scene's node is built from, for one size and scale. Making them (decoding
// the panorama, folding the dusk in, blurring the glows) is most of what building the node costs,
// and it touches neither the scene graph nor the window: it can run on another thread while the
// rest of the screen loads, and the node then only turns them into textures.
struct ScenePictures {
    QSizeF size;
    qreal pixel_ratio = 0;
    StripPictures strip;
    Sprite moon;
    Sprite eye;
    Sprite glow;
    // Premultiplied: QPainter converts any other picture every time it draws it.
    QImage fire;

    bool fits(QSizeF for_size, qreal for_ratio) const {
        return size == for_size && pixel_ratio == for_ratio;
    }
};
ScenePictures scene_pictures(const AssetStore& assets, const StarStripes& stripes, QSizeF size,
                             qreal pixel_ratio);

}  // namespace tessovar::app::backdrop
