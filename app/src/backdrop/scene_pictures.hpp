#pragma once

#include <QImage>
#include <QRectF>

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

// The panorama picture cut into what the strip needs: the `edge` rows, where the terrain's
// outline has see-through gaps, and below them the `ground` rows, opaque in every pixel, so the
// renderer draws them without blending and the sky need not reach under them. Rows that are
// wholly transparent or below the scene are dropped. Tops are logical pixels from the strip's top.
struct StripPictures {
    QImage edge;
    qreal edge_top = 0;
    QImage ground;
    qreal ground_top = 0;
};
StripPictures strip_pictures(QImage panorama, qreal pixel_ratio, qreal height);

}  // namespace tessovar::app::backdrop
