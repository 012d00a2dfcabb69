#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSGRenderNode>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "app/src/backdrop/backdrop.hpp"

class QQuickWindow;

// With Qt Quick's software renderer, the two busy parts of the scene paint themselves with the
// renderer's own QPainter, each as one node covering its rect: a stripe of sky with its stars, and
// the zone the sparks rise in. That renderer works out dirty areas node by node and rect by rect,
// and for a few dozen small nodes changing every frame that costs it more than their pixels; such
// a node is one rect to repaint, and while it says it is opaque nothing under it is drawn at all.
// They draw what the nodes they stand for would, with the same QPainter operations.
namespace tessovar::app::backdrop {

class PaintedNode : public QSGRenderNode {
public:
    PaintedNode(QQuickWindow& window, const QRectF& rect) : window_(window), rect_(rect) {}

    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override {
        return opaque() ? BoundedRectRendering | OpaqueRendering : BoundedRectRendering;
    }
    QRectF rect() const override { return rect_; }
    void render(const RenderState* state) override;

protected:
    // Whether paint() covers every pixel of rect(). The renderer reads it when the node is marked
    // dirty.
    virtual bool opaque() const { return true; }
    // Paints rect() in the node's own coordinates; the painter is clipped to what the renderer
    // repaints.
    virtual void paint(QPainter& painter) const = 0;

private:
    QQuickWindow& window_;
    QRectF rect_;
};

struct Fill {
    QRectF rect;
    QColor colour;
};

// A small square of colour with smooth edges at any alpha, as QPainter fills it with
// antialiasing. How much of each device pixel the square covers is worked out once; a new alpha
// only scales that, and the square is then drawn as a picture, which QPainter does several times
// faster than it fills an antialiased rectangle.
class SmoothSquare {
public:
    // `square` in logical pixels; its colour is opaque.
    SmoothSquare(const Fill& square, qreal pixel_ratio);

    void set_alpha(std::uint8_t alpha);
    void paint(QPainter& painter) const { painter.drawImage(rect_, look_); }

private:
    QRectF rect_;  // the device pixels it touches, in logical pixels
    QImage coverage_;
    QColor colour_;
    QImage look_;
};

// A picture node as the renderer draws it: the picture, where it goes, which part of it, and the
// opacity it inherits. `opaque` pictures replace what lies under them.
struct Layer {
    const QImage* image = nullptr;
    QRectF rect;
    QRectF source;
    float opacity = 1;
    bool opaque = false;
};

// Pictures drawn 1:1 on whole device pixels as picture nodes would draw them, as one node: the
// terrain strip is a hundred pieces moving together, which as nodes of their own cost the
// renderer a dirty area each whenever the strip moves. The layers' opacities are left out: all
// are whole. `opaque` says whether the layers cover rect() wholly.
class PictureNode final : public PaintedNode {
public:
    PictureNode(QQuickWindow& window, const QRectF& rect, bool opaque)
        : PaintedNode(window, rect), opaque_(opaque) {}

    void set_layers(std::vector<Layer> layers) { layers_ = std::move(layers); }

protected:
    bool opaque() const override { return opaque_; }
    void paint(QPainter& painter) const override;

private:
    bool opaque_;
    std::vector<Layer> layers_;
};

// A stripe of sky across the scene: flat bands of colour, and the stars over them.
class StarStripeNode final : public PaintedNode {
public:
    StarStripeNode(QQuickWindow& window, const QRectF& rect, std::vector<Fill> bands,
                   std::vector<SmoothSquare> stars);

    void set_alpha(std::size_t star, std::uint8_t alpha) { stars_[star].set_alpha(alpha); }

protected:
    void paint(QPainter& painter) const override;

private:
    std::vector<Fill> bands_;
    std::vector<SmoothSquare> stars_;
};

// The zone the sparks rise in: a picture of everything under the sparks there, and the sparks over
// it. When what lies under them changes (the strip moves on, the glow steps, the eyes glint), the
// renderer repaints that anyway, so for that frame the zone draws only the sparks and lets the
// renderer draw through it: an opaque node in the middle of a changed area would cut a hole in
// every clip under it, and QPainter takes much slower paths for clips that are not one rect.
class SparkZoneNode final : public PaintedNode {
public:
    using PaintedNode::PaintedNode;

    // A picture of rect() at the window's scale, and whether to draw it (the zone is opaque) or to
    // let the renderer draw what lies under the sparks.
    void set_ground(QImage picture, bool shown) {
        ground_ = std::move(picture);
        ground_shown_ = shown;
    }
    void show_ground() { ground_shown_ = true; }
    void set_spark(std::size_t spark, const QRectF& rect, const QColor& colour) {
        sparks_[spark] = {rect, colour};
    }

protected:
    bool opaque() const override { return ground_shown_; }
    void paint(QPainter& painter) const override;

private:
    QImage ground_;
    bool ground_shown_ = false;
    std::array<Fill, kSparkCount> sparks_{};
};

// What the layers, bottom first, look like over `area` (logical pixels, whole ones) at
// `pixel_ratio`, drawn the way the software renderer draws their nodes.
QImage paint_layers(const QRect& area, qreal pixel_ratio, std::span<const Layer> layers);

}  // namespace tessovar::app::backdrop
