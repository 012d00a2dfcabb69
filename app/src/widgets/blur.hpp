#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>

#include <cstdint>
#include <span>

namespace tessovar::app::widgets {

// Blurs an 8-bit coverage mask in place with a close approximation of a Gaussian of the given
// standard deviation (three box passes each way). Pixels outside the mask count as empty, so the
// caller leaves a margin of about three deviations for the blur to spread into.
void blur_mask(std::span<std::uint8_t> mask, int width, int height, int stride, double sigma);

// How far a shadow with the CSS blur radius `blur` reaches beyond the shape that casts it, in
// logical pixels.
qreal shadow_margin(qreal blur);

// The shadow of `shape` (logical pixels, corners rounded by `radius`) blurred by the CSS blur
// radius `blur` and filled with `colour`: a premultiplied picture `pixels` large, drawn at
// `pixel_ratio` device pixels per logical pixel. The caller leaves shadow_margin(blur) between
// the shape and the picture's edges.
QImage shadow_picture(QSize pixels, qreal pixel_ratio, const QRectF& shape, qreal radius,
                      qreal blur, const QColor& colour);

}  // namespace tessovar::app::widgets
