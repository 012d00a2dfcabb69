#include "app/src/backdrop/scene_node.hpp"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QSGRendererInterface>
#include <QSGTexture>

#include <algorithm>
#include <cmath>

#include "app/src/backdrop/dusk.hpp"
#include "app/src/backdrop/scene_layout.hpp"
#include "app/src/backdrop/scene_pictures.hpp"
#include "app/src/widgets/picture_provider.hpp"
#include "app/src/widgets/qt_values.hpp"

namespace tessovar::app::backdrop {

namespace {

// A premultiplied opaque pixel as a colour.
QColor colour_of(const Pixel& pixel) {
    return QColor::fromRgbF(static_cast<float>(pixel.red), static_cast<float>(pixel.green),
                            static_cast<float>(pixel.blue));
}

// The bands drawn into one opaque picture of the scene's width.
QImage sky_picture(const std::vector<Band>& bands, qreal width, qreal pixel_ratio) {
    if (bands.empty()) {
        return {};
    }
    const Band& last = bands.back();
    int rows = static_cast<int>(std::lround((last.top + last.height) * pixel_ratio));
    int columns = static_cast<int>(std::ceil(width * pixel_ratio));
    QImage sky(columns, rows, QImage::Format_RGB32);
    for (const Band& band : bands) {
        int first = static_cast<int>(std::lround(band.top * pixel_ratio));
        int end =
            std::min(rows, static_cast<int>(std::lround((band.top + band.height) * pixel_ratio)));
        QRgb colour = qRgb(band.colour.red, band.colour.green, band.colour.blue);
        for (int row = first; row < end; ++row) {
            auto* line = reinterpret_cast<QRgb*>(sky.scanLine(row));
            std::fill(line, line + columns, colour);
        }
    }
    return sky;
}

QRectF rect_of(const Box& box) {
    return {box.left, box.top, box.width, box.height};
}

}  // namespace

SceneNode::SceneNode(QQuickWindow& window, const Backdrop& scene, const AssetStore& assets,
                     QSizeF size, qreal pixel_ratio)
    : window_(window),
      size_(size),
      pixel_ratio_(pixel_ratio),
      spark_colour_(qt_colour(kSparkColour)) {
    qreal height = size.height();
    // The strip is cut first: its opaque ground decides how far down the sky must reach.
    StripPictures strip = strip_pictures(
        widgets::load_picture(assets, asset_name(kPanorama, pixel_ratio)), pixel_ratio, height);
    // Two copies of the picture always span at least one picture's width.
    bool ground_covers = !strip.ground.isNull() && size.width() <= kPanoramaWidth;
    qreal sky_bottom = ground_covers ? std::min(height, kStripTop + strip.ground_top) : height;

    // 0: the sky, under the veil and the shade. A renderer that repaints only what changed keeps
    // track of every node, so there it is one still picture; a renderer that redraws the whole
    // window every frame fills flat bands fastest.
    std::vector<Band> bands = sky_bands(height, sky_bottom, pixel_ratio);
    bool software = window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    if (software) {
        QImage sky = sky_picture(bands, size.width(), pixel_ratio);
        if (!sky.isNull()) {
            add_picture(*this, texture(sky),
                        QRectF(0, 0, size.width(), sky.height() / pixel_ratio));
        }
    } else {
        for (const Band& band : bands) {
            QSGRectangleNode* node = window.createRectangleNode();
            node->setRect(QRectF(0, band.top, size.width(), band.height));
            node->setColor(qt_colour(band.colour));
            appendChildNode(node);
        }
    }

    // 1: the stars; a star's opacity is its colour's alpha, which needs no opacity node.
    for (std::size_t i = 0; i < kStarCount; ++i) {
        const Star& star = scene.stars[i];
        stars_[i] = window.createRectangleNode();
        stars_[i]->setRect(QRectF(star.x, star.y, star.size, star.size));
        double centre = star.y + star.size / 2.0;
        star_colours_[i] = colour_of(under_dusk(pixel_of(kStarColour), centre, height));
        appendChildNode(stars_[i]);
    }

    // 2: the moon with its craters and its glow.
    Sprite moon = moon_sprite(pixel_ratio, height);
    if (!moon.image.isNull()) {
        add_picture(*this, texture(moon.image), moon.rect);
    }

    // 3: the terrain strip, one picture drawn twice; the veil (4) and the shade are folded in.
    strip_ = new QSGNode;
    appendChildNode(strip_);
    add_slice(strip.edge, strip.edge_top);
    add_slice(strip.ground, strip.ground_top);
    // The textures keep the pictures until they are uploaded; this copy can go now.
    strip = {};

    // 5: the eyes, both from one picture, faded together.
    eyes_ = new QSGOpacityNode;
    appendChildNode(eyes_);
    Sprite eye = eye_sprite(pixel_ratio, height);
    if (!eye.image.isNull()) {
        QSGTexture* eye_texture = texture(eye.image);
        add_picture(*eyes_, eye_texture, eye.rect);
        add_picture(*eyes_, eye_texture, eye.rect.translated(kEyes.width + kEyeGap, 0));
    }

    // 6, the lower shade, is folded into everything under it. 7: the campfire: glow, sparks and
    // the fire picture.
    glow_ = new QSGOpacityNode;
    appendChildNode(glow_);
    Sprite glow = fire_glow_sprite(pixel_ratio);
    if (!glow.image.isNull()) {
        add_picture(*glow_, texture(glow.image), glow.rect);
    }
    for (QSGRectangleNode*& spark : sparks_) {
        spark = window.createRectangleNode();
        appendChildNode(spark);
    }
    QImage fire = widgets::load_picture(assets, asset_name(kFire, pixel_ratio));
    if (!fire.isNull()) {
        QRectF box = rect_of(kCampfire);
        box.moveTopLeft(QPointF(snapped(box.left()), snapped(box.top())));
        add_picture(*this, texture(fire), box);
    }
}

SceneNode::~SceneNode() = default;

QSGTexture* SceneNode::texture(const QImage& image) {
    return textures_.emplace_back(window_.createTextureFromImage(image)).get();
}

qreal SceneNode::snapped(qreal logical) const {
    return std::round(logical * pixel_ratio_) / pixel_ratio_;
}

void SceneNode::add_slice(const QImage& image, qreal top) {
    if (image.isNull()) {
        return;
    }
    Slice slice{.top = top, .height = image.height() / pixel_ratio_};
    QSGTexture* shared = texture(image);
    for (QSGImageNode*& copy : slice.copies) {
        copy = add_picture(*strip_, shared, {});
    }
    slices_.push_back(slice);
}

QSGImageNode* SceneNode::add_picture(QSGNode& parent, QSGTexture* texture, const QRectF& rect) {
    QSGImageNode* node = window_.createImageNode();
    node->setTexture(texture);
    // Every picture sits on whole device pixels at its own size: the nearest texel is exact.
    node->setFiltering(QSGTexture::Nearest);
    place(*node, rect);
    parent.appendChildNode(node);
    return node;
}

void SceneNode::place(QSGImageNode& node, const QRectF& rect) const {
    QRectF visible = rect.intersected(QRectF(QPointF(0, 0), size_));
    if (visible.isEmpty()) {
        node.setRect(QRectF());
        node.setSourceRect(QRectF());
        return;
    }
    QSizeF pixels = node.texture()->textureSize();
    qreal x_scale = pixels.width() / rect.width();
    qreal y_scale = pixels.height() / rect.height();
    node.setRect(visible);
    node.setSourceRect(QRectF((visible.left() - rect.left()) * x_scale,
                              (visible.top() - rect.top()) * y_scale, visible.width() * x_scale,
                              visible.height() * y_scale));
}

void SceneNode::show(const SceneState& state) {
    // A star changes only when its 8-bit alpha does, which is all a frame can show; a renderer
    // that repaints only what changed then leaves it alone.
    for (std::size_t i = 0; i < kStarCount; ++i) {
        QColor colour = star_colours_[i];
        colour.setAlpha(static_cast<int>(std::lround(state.star_opacity[i] * 255)));
        if (colour != stars_[i]->color()) {
            stars_[i]->setColor(colour);
        }
    }
    // The strip moves by whole device pixels, like pixel art should.
    qreal left = snapped(state.strip_left);
    for (const Slice& slice : slices_) {
        for (std::size_t i = 0; i < slice.copies.size(); ++i) {
            place(*slice.copies[i], QRectF(left + static_cast<double>(i) * kPanoramaWidth,
                                           kStripTop + slice.top, kPanoramaWidth, slice.height));
        }
    }
    eyes_->setOpacity(state.eyes_opacity);
    glow_->setOpacity(state.glow_opacity);
    for (std::size_t i = 0; i < kSparkCount; ++i) {
        const SparkLook& look = state.sparks[i];
        QColor colour = spark_colour_;
        colour.setAlphaF(static_cast<float>(look.opacity));
        sparks_[i]->setRect(
            QRectF(kCampfire.left + look.left, kCampfire.top + look.top, kSparkSize, kSparkSize));
        sparks_[i]->setColor(colour);
    }
}

}  // namespace tessovar::app::backdrop
