/*
 * Implements the self-painting scene-graph nodes and the pictures they draw. Each PaintedNode
 * hands its paint() to the software renderer's QPainter through paint_with_renderer. SmoothSquare
 * works out its antialiased coverage once and rebuilds its premultiplied picture on each
 * set_alpha. StarStripeNode draws flat bands and then such squares, PictureNode draws image
 * layers, and SparkZoneNode draws an optional ground picture and then the sparks. paint_layers
 * renders a stack of layers into an opaque offscreen image.
 */
#include "app/src/backdrop/painted_nodes.hpp"

#include <QPainter>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cmath>

#include "app/src/widgets/painter_node.hpp"

namespace tessovar::app::backdrop {

void PaintedNode::render(const RenderState* state) {
    widgets::paint_with_renderer(window_, *this, *state,
                                 [this](QPainter& painter) { paint(painter); });
}

SmoothSquare::SmoothSquare(const Fill& square, qreal pixel_ratio) : colour_(square.colour) {
    // The square is scaled to device pixels and widened to whole ones: x 1.3, side 3 at ratio 2
    // spans device 2.6–8.6, so pixels 2–9, which is logical x 1.0 and width 3.5.
    QRectF device(square.rect.topLeft() * pixel_ratio, square.rect.size() * pixel_ratio);
    QRect pixels = device.toAlignedRect();
    rect_ = QRectF(QPointF(pixels.topLeft()) / pixel_ratio, QSizeF(pixels.size()) / pixel_ratio);
    coverage_ = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are undefined, so it is cleared before the square is painted in.
    coverage_.fill(Qt::transparent);
    QPainter painter(&coverage_);
    painter.setRenderHint(QPainter::Antialiasing);
    // Painted in white, each pixel's alpha holds how much of that pixel the square covers.
    painter.fillRect(device.translated(-pixels.topLeft()), Qt::white);
    painter.end();
    look_ = QImage(coverage_.size(), QImage::Format_ARGB32_Premultiplied);
    // The ratio makes drawImage map look_ onto rect_ one device pixel per texel.
    look_.setDevicePixelRatio(pixel_ratio);
    set_alpha(colour_.alpha());
}

void SmoothSquare::set_alpha(std::uint8_t alpha) {
    // value × by / 255, rounded, without a division: exact for 8-bit values.
    auto scaled = [](unsigned value, unsigned by) {
        // Adding the high byte before the shift rounds correctly: 255 × 255 gives 65153, plus 254
        // is 65407, and shifted that is 255.
        unsigned product = value * by + 128;
        return static_cast<int>((product + (product >> 8)) >> 8);
    };
    // Both pictures are a handful of pixels, packed row after row.
    const auto* from = reinterpret_cast<const QRgb*>(coverage_.constBits());
    auto* to = reinterpret_cast<QRgb*>(look_.bits());
    auto red = static_cast<unsigned>(colour_.red());
    auto green = static_cast<unsigned>(colour_.green());
    auto blue = static_cast<unsigned>(colour_.blue());
    for (qsizetype i = 0, end = coverage_.width() * coverage_.height(); i < end; ++i) {
        // The coverage is scaled by the requested alpha, then every channel by that result, giving
        // premultiplied colour.
        auto covered = static_cast<unsigned>(scaled(static_cast<unsigned>(qAlpha(from[i])), alpha));
        to[i] = qRgba(scaled(red, covered), scaled(green, covered), scaled(blue, covered),
                      static_cast<int>(covered));
    }
}

StarStripeNode::StarStripeNode(QQuickWindow& window, const QRectF& rect, std::vector<Fill> bands,
                               std::vector<SmoothSquare> stars)
    : PaintedNode(window, rect), bands_(std::move(bands)), stars_(std::move(stars)) {}

void StarStripeNode::paint(QPainter& painter) const {
    // The bands are opaque and lie on whole device pixels. Drawn over what was there rather than
    // in its place, they look the same and take QPainter's fastest path.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const Fill& band : bands_) {
        // Bands are drawn first so that the stars lie over them.
        painter.fillRect(band.rect, band.colour);
    }
    // The stars are whole device pixels of picture, drawn 1:1.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const SmoothSquare& star : stars_) {
        star.paint(painter);
    }
}

void PictureNode::paint(QPainter& painter) const {
    // As the renderer draws a picture node that samples the nearest texel.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const Layer& layer : layers_) {
        painter.drawImage(layer.rect, *layer.image, layer.source);
    }
}

void SparkZoneNode::paint(QPainter& painter) const {
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (ground_shown_) {
        // The ground is opaque: drawn over what was there, it covers it.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // The ground is drawn at its own logical size from the zone's top-left corner.
        painter.drawImage(QRectF(rect().topLeft(), ground_.deviceIndependentSize()), ground_);
    }
    // Sparks are antialiased and drawn on every frame, whether or not the ground is.
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const Fill& spark : sparks_) {
        painter.fillRect(spark.rect, spark.colour);
    }
}

QImage paint_layers(const QRect& area, qreal pixel_ratio, std::span<const Layer> layers) {
    // The size is rounded up to whole device pixels: width 101 at ratio 1.5 gives 152.
    QImage picture(static_cast<int>(std::ceil(area.width() * pixel_ratio)),
                   static_cast<int>(std::ceil(area.height() * pixel_ratio)), QImage::Format_RGB32);
    // RGB32 has no alpha channel; black fills any part that no layer covers.
    picture.fill(Qt::black);
    picture.setDevicePixelRatio(pixel_ratio);
    QPainter painter(&picture);
    // Layers use scene coordinates, so the translation puts area's corner at the picture's origin.
    painter.translate(-area.topLeft());
    for (const Layer& layer : layers) {
        // Layers with no image, no opacity or an empty rect draw nothing and are skipped.
        if (layer.image == nullptr || layer.opacity <= 0 || layer.rect.isEmpty()) {
            continue;
        }
        painter.setOpacity(layer.opacity);
        // A wholly opaque layer replaces what lies under it, as the renderer draws opaque nodes;
        // any other layer blends over it.
        painter.setCompositionMode(layer.opaque && layer.opacity >= 1
                                       ? QPainter::CompositionMode_Source
                                       : QPainter::CompositionMode_SourceOver);
        painter.drawImage(layer.rect, *layer.image, layer.source);
    }
    return picture;
}

}  // namespace tessovar::app::backdrop
