#include "app/src/backdrop/scene_node.hpp"

#include <QPainter>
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

QRectF rect_of(const Star& star) {
    return {star.x, star.y, star.size, star.size};
}

// Everywhere a spark can be, with a pixel to spare for the rounding to device pixels.
QRect spark_zone(const Backdrop& scene) {
    QRectF zone;
    for (const Spark& spark : scene.sparks) {
        double left = kCampfire.left + spark.x0 + std::min(0.0f, spark.dx);
        double top = kCampfire.top + kSparkStartTop - kSparkRise;
        zone = zone.united(
            QRectF(left, top, std::abs(spark.dx) + kSparkSize, kSparkRise + kSparkSize));
    }
    return zone.toAlignedRect().adjusted(-1, -1, 1, 1);
}

}  // namespace

SceneNode::SceneNode(QQuickWindow& window, const Backdrop& scene, const StarStripes& stripes,
                     ScenePictures pictures)
    : window_(window),
      size_(pictures.size),
      pixel_ratio_(pictures.pixel_ratio),
      software_(window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software),
      spark_colour_(qt_colour(kSparkColour)) {
    const QSizeF size = size_;
    const qreal pixel_ratio = pixel_ratio_;
    qreal height = size.height();
    // The strip is cut first: its solid rows decide how far down the sky must reach.
    const StripPictures& strip = pictures.strip;
    // Two copies of the picture always span at least one picture's width.
    bool strip_covers = !strip.solid.isNull() && size.width() <= kPanoramaWidth;
    qreal sky_bottom = strip_covers ? std::min(height, kStripTop + strip.solid_top) : height;

    // 0 and 1: the sky, under the veil and the shade, and the stars.
    for (std::size_t i = 0; i < kStarCount; ++i) {
        const Star& star = scene.stars[i];
        double centre = star.y + star.size / 2.0;
        star_colours_[i] = colour_of(under_dusk(pixel_of(kStarColour), centre, height));
    }
    std::vector<Band> bands =
        sky_bands(height, std::max<qreal>(sky_bottom, stripes.edges.back()), pixel_ratio);
    if (software_) {
        add_painted_sky(scene, stripes, bands, sky_bottom);
    } else {
        add_sky(scene, bands, sky_bottom);
    }

    // 2: the moon with its craters and its glow.
    const Sprite& moon = pictures.moon;
    if (!moon.image.isNull()) {
        add_still(*this, moon.image, moon.rect);
    }

    // 3: the terrain strip, one picture drawn twice; the veil (4) and the shade are folded in.
    strip_ = new QSGNode;
    appendChildNode(strip_);
    // The see-through rows are mostly the sky between the hills and the trees: only the pieces
    // with something in them get nodes, so no renderer blends empty picture over the sky.
    add_slice(strip.open, strip.open_top, true);
    add_slice(strip.solid, strip.solid_top, false);
    if (software_) {
        add_painted_strip(strip, strip_covers);
    }

    // 5: the eyes, both from one picture, faded together.
    eyes_ = new QSGOpacityNode;
    appendChildNode(eyes_);
    const Sprite& eye = pictures.eye;
    if (!eye.image.isNull()) {
        eye_ = eye.image;
        eye_rects_ = {eye.rect, eye.rect.translated(kEyes.width + kEyeGap, 0)};
        QSGTexture* eye_texture = texture(eye_);
        for (const QRectF& rect : eye_rects_) {
            add_picture(*eyes_, eye_texture, rect);
        }
    }

    // 6, the lower shade, is folded into everything under it. 7: the campfire: glow, sparks and
    // the fire picture.
    const Sprite& glow = pictures.glow;
    if (!glow.image.isNull()) {
        glow_rect_ = glow.rect;
        if (software_) {
            glow_looks_.push_back({255, glow.image, nullptr});
            painted_glow_ =
                new PictureNode(window_, placement(glow.image.size(), glow_rect_).rect, false);
            painted_glow_->set_layers(still_layers(glow_looks_.back().picture, glow_rect_));
            appendChildNode(painted_glow_);
        } else {
            QSGTexture* full = texture(glow.image);
            glow_looks_.push_back({255, glow.image, full});
            glow_ = add_picture(*this, full, glow_rect_);
        }
    }
    // The sparks move every frame. The software renderer repaints the zone they rise in as one
    // node, when all that lies under it is the solid strip, the eyes and the glow.
    QRect zone = spark_zone(scene);
    for (const QRectF& rect : eye_rects_) {
        zone = zone.united(rect.toAlignedRect());
    }
    qreal solid_slice_top = kStripTop + strip.solid_top;
    if (software_ && strip_covers && zone.top() >= solid_slice_top && zone.bottom() < height) {
        int first = static_cast<int>(std::floor((zone.top() - solid_slice_top) * pixel_ratio));
        int end = std::min(strip.solid.height(),
                           static_cast<int>(std::ceil(
                               (zone.top() + zone.height() - solid_slice_top) * pixel_ratio)));
        // The zone's rows of the solid slice, read in place: the slice's texture shares the
        // picture's pixels, so keeping it costs nothing, where a copy of the rows would.
        solid_ = strip.solid;
        zone_strip_ = QImage(solid_.constScanLine(first), solid_.width(), end - first,
                             solid_.bytesPerLine(), solid_.format());
        zone_strip_top_ = strip.solid_top + first / pixel_ratio;
        zone_ = new SparkZoneNode(window, zone);
        appendChildNode(zone_);
    } else {
        for (QSGRectangleNode*& spark : sparks_) {
            spark = window.createRectangleNode();
            appendChildNode(spark);
        }
    }
    // The textures keep the pictures until they are uploaded; this copy can go now.
    pictures.strip = {};
    if (!pictures.fire.isNull()) {
        QRectF box = rect_of(kCampfire);
        box.moveTopLeft(QPointF(snapped(box.left()), snapped(box.top())));
        add_still(*this, pictures.fire, box);
    }
}

SceneNode::~SceneNode() = default;

QSGTexture* SceneNode::texture(const QImage& image) {
    return textures_.emplace_back(window_.createTextureFromImage(image)).get();
}

qreal SceneNode::snapped(qreal logical) const {
    return std::round(logical * pixel_ratio_) / pixel_ratio_;
}

void SceneNode::add_sky(const Backdrop& scene, const std::vector<Band>& bands, qreal sky_bottom) {
    // A renderer that redraws the whole window every frame fills flat bands fastest.
    for (const Band& band : bands) {
        if (band.top >= sky_bottom) {
            break;
        }
        QSGRectangleNode* node = window_.createRectangleNode();
        node->setRect(
            QRectF(0, band.top, size_.width(), std::min(band.height, sky_bottom - band.top)));
        node->setColor(qt_colour(band.colour));
        appendChildNode(node);
    }
    // A star's opacity is its colour's alpha, which needs no opacity node.
    for (std::size_t i = 0; i < kStarCount; ++i) {
        stars_[i] = window_.createRectangleNode();
        stars_[i]->setRect(rect_of(scene.stars[i]));
        appendChildNode(stars_[i]);
    }
}

std::vector<Fill> SceneNode::sky_in(const std::vector<Band>& bands, const QRectF& rect) const {
    std::vector<Fill> fills;
    for (const Band& band : bands) {
        QRectF part = rect.intersected(QRectF(0, band.top, size_.width(), band.height));
        if (!part.isEmpty()) {
            fills.push_back({part, qt_colour(band.colour)});
        }
    }
    return fills;
}

void SceneNode::add_painted_sky(const Backdrop& scene, const StarStripes& stripes,
                                const std::vector<Band>& bands, qreal sky_bottom) {
    // Stripes of sky with their stars down to the lowest star; below them, where the strip does
    // not cover it, the rest of the sky as one still picture.
    qreal width = size_.width();
    int floor_row = stripes.edges.back();
    for (int k = 0; k < kStarStripes; ++k) {
        int top = stripes.edges[static_cast<std::size_t>(k)];
        int bottom = stripes.edges[static_cast<std::size_t>(k) + 1];
        QRectF rect(0, top, width, bottom - top);
        std::vector<SmoothSquare> stars;
        for (std::size_t i = 0; i < kStarCount; ++i) {
            if (stripes.of_star[i] == k) {
                stripe_of_[i] = k;
                star_in_stripe_[i] = stars.size();
                stars.emplace_back(Fill{rect_of(scene.stars[i]), star_colours_[i]}, pixel_ratio_);
            }
        }
        auto* stripe = new StarStripeNode(window_, rect, sky_in(bands, rect), std::move(stars));
        stripes_[static_cast<std::size_t>(k)] = stripe;
        appendChildNode(stripe);
    }
    int first_row = static_cast<int>(std::lround(floor_row * pixel_ratio_));
    QImage sky = sky_picture(bands, width, pixel_ratio_);
    int end_row = std::min(sky.height(), static_cast<int>(std::lround(sky_bottom * pixel_ratio_)));
    if (end_row > first_row) {
        add_still(*this, sky.copy(0, first_row, sky.width(), end_row - first_row),
                  QRectF(0, first_row / pixel_ratio_, width, (end_row - first_row) / pixel_ratio_));
    }
}

const SceneNode::GlowLook& SceneNode::glow_look(std::uint8_t alpha) {
    for (const GlowLook& look : glow_looks_) {
        if (look.alpha == alpha) {
            return look;
        }
    }
    // The full picture drawn at the opacity an opacity node would give it, onto nothing.
    const QImage& full = glow_looks_.front().picture;
    QImage picture(full.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setOpacity(static_cast<float>(alpha / 255.0));
        painter.drawImage(QRect(QPoint(0, 0), full.size()), full, full.rect());
    }
    picture.setDevicePixelRatio(full.devicePixelRatio());
    QSGTexture* faded = software_ ? nullptr : texture(picture);
    return glow_looks_.emplace_back(GlowLook{alpha, picture, faded});
}

QImage SceneNode::spark_ground(const Frame& frame) {
    std::vector<Layer> layers;
    qreal zone_strip_height = zone_strip_.height() / pixel_ratio_;
    for (std::size_t copy = 0; copy < 2; ++copy) {
        Placement part =
            placement(zone_strip_.size(),
                      slice_copy(QRectF(0, zone_strip_top_, kPanoramaWidth, zone_strip_height),
                                 frame.strip_left, copy));
        layers.push_back({&zone_strip_, part.rect, part.source, 1, true});
    }
    // As the renderer takes an opacity node's opacity.
    auto opacity = [](std::uint8_t alpha) { return static_cast<float>(alpha / 255.0); };
    for (const QRectF& rect : eye_rects_) {
        Placement part = placement(eye_.size(), rect);
        layers.push_back({&eye_, part.rect, part.source, opacity(frame.eyes_alpha), false});
    }
    if (!glow_looks_.empty()) {
        const GlowLook& look = glow_look(frame.glow_alpha);
        Placement glow = placement(look.picture.size(), glow_rect_);
        layers.push_back({&look.picture, glow.rect, glow.source, 1, false});
    }
    return paint_layers(zone_->rect().toAlignedRect(), pixel_ratio_, layers);
}

QRectF SceneNode::slice_copy(const QRectF& rect, int strip_left, std::size_t copy) const {
    return rect.translated(strip_left / pixel_ratio_ + static_cast<double>(copy) * kPanoramaWidth,
                           kStripTop);
}

void SceneNode::add_slice(const QImage& image, qreal top, bool in_pieces) {
    if (image.isNull()) {
        return;
    }
    auto add = [this, in_pieces](const QImage& piece, const QRectF& rect) {
        Slice slice{.rect = rect, .solid = !in_pieces};
        if (software_) {
            slice.image = piece;
        } else {
            QSGTexture* shared = texture(piece);
            for (QSGImageNode*& copy : slice.copies) {
                copy = add_picture(*strip_, shared, {});
            }
        }
        slices_.push_back(slice);
    };
    if (!in_pieces) {
        add(image, QRectF(0, top, image.width() / pixel_ratio_, image.height() / pixel_ratio_));
        return;
    }
    // Narrow enough that the gaps between hills and trees drop out, wide enough to stay few.
    constexpr qreal kPieceWidth = 64;
    for (const Piece& piece :
         pieces(image, static_cast<int>(std::lround(kPieceWidth * pixel_ratio_)))) {
        QRectF where(QPointF(piece.where.topLeft()) / pixel_ratio_,
                     QSizeF(piece.where.size()) / pixel_ratio_);
        add(piece.image, where.translated(0, top));
    }
}

void SceneNode::add_painted_strip(const StripPictures& strip, bool covers) {
    QRectF scene(QPointF(0, 0), size_);
    auto band = [this](const QImage& image, qreal top) {
        return QRectF(0, kStripTop + top, size_.width(), image.height() / pixel_ratio_);
    };
    if (!strip.open.isNull()) {
        open_strip_ = new PictureNode(window_, band(strip.open, strip.open_top) & scene, false);
        strip_->appendChildNode(open_strip_);
    }
    if (!strip.solid.isNull()) {
        QRectF solid = band(strip.solid, strip.solid_top);
        // Opaque where the two copies span the width and the slice reaches the scene's bottom.
        bool opaque = covers && solid.bottom() >= size_.height();
        solid_strip_ = new PictureNode(window_, solid & scene, opaque);
        strip_->appendChildNode(solid_strip_);
    }
}

std::vector<Layer> SceneNode::strip_layers(int strip_left, bool solid) const {
    std::vector<Layer> layers;
    for (const Slice& slice : slices_) {
        if (slice.solid != solid) {
            continue;
        }
        for (std::size_t copy = 0; copy < slice.copies.size(); ++copy) {
            Placement part =
                placement(slice.image.size(), slice_copy(slice.rect, strip_left, copy));
            if (!part.rect.isEmpty()) {
                layers.push_back({&slice.image, part.rect, part.source, 1, solid});
            }
        }
    }
    return layers;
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

void SceneNode::add_still(QSGNode& parent, const QImage& image, const QRectF& rect) {
    if (!software_) {
        add_picture(parent, texture(image), rect);
        return;
    }
    const QImage& kept = stills_.emplace_back(image);
    auto* node = new PictureNode(window_, placement(kept.size(), rect).rect, false);
    node->set_layers(still_layers(kept, rect));
    parent.appendChildNode(node);
}

std::vector<Layer> SceneNode::still_layers(const QImage& image, const QRectF& rect) const {
    Placement part = placement(image.size(), rect);
    if (part.rect.isEmpty()) {
        return {};
    }
    return {{&image, part.rect, part.source, 1, false}};
}

SceneNode::Placement SceneNode::placement(QSizeF pixels, const QRectF& rect) const {
    QRectF visible = rect.intersected(QRectF(QPointF(0, 0), size_));
    if (visible.isEmpty()) {
        return {};
    }
    qreal x_scale = pixels.width() / rect.width();
    qreal y_scale = pixels.height() / rect.height();
    return {visible,
            QRectF((visible.left() - rect.left()) * x_scale, (visible.top() - rect.top()) * y_scale,
                   visible.width() * x_scale, visible.height() * y_scale)};
}

void SceneNode::place(QSGImageNode& node, const QRectF& rect) const {
    Placement part = placement(node.texture()->textureSize(), rect);
    node.setRect(part.rect);
    node.setSourceRect(part.source);
}

void SceneNode::show(const Frame& frame) {
    auto changed = [this, &frame](auto part) { return !shown_ || part(*shown_) != part(frame); };
    std::array<bool, kStarStripes> stripes_changed{};
    for (std::size_t i = 0; i < kStarCount; ++i) {
        if (!changed([i](const Frame& f) { return f.star_alpha[i]; })) {
            continue;
        }
        if (stars_[i] != nullptr) {
            QColor colour = star_colours_[i];
            colour.setAlpha(frame.star_alpha[i]);
            stars_[i]->setColor(colour);
        } else {
            auto stripe = static_cast<std::size_t>(stripe_of_[i]);
            stripes_[stripe]->set_alpha(star_in_stripe_[i], frame.star_alpha[i]);
            stripes_changed[stripe] = true;
        }
    }
    for (std::size_t stripe = 0; stripe < stripes_.size(); ++stripe) {
        if (stripes_changed[stripe]) {
            stripes_[stripe]->markDirty(DirtyMaterial);
        }
    }
    // The strip moves by whole device pixels, like pixel art should.
    bool strip_moved = changed([](const Frame& f) { return f.strip_left; });
    if (strip_moved) {
        for (PictureNode* painted : {open_strip_, solid_strip_}) {
            if (painted != nullptr) {
                painted->set_layers(strip_layers(frame.strip_left, painted == solid_strip_));
                painted->markDirty(DirtyMaterial);
            }
        }
        for (const Slice& slice : slices_) {
            for (std::size_t i = 0; i < slice.copies.size(); ++i) {
                if (slice.copies[i] != nullptr) {
                    place(*slice.copies[i], slice_copy(slice.rect, frame.strip_left, i));
                }
            }
        }
    }
    bool eyes_changed = changed([](const Frame& f) { return f.eyes_alpha; });
    if (eyes_changed) {
        eyes_->setOpacity(frame.eyes_alpha / 255.0);
    }
    bool glow_changed = changed([](const Frame& f) { return f.glow_alpha; });
    if (glow_changed && glow_ != nullptr) {
        glow_->setTexture(glow_look(frame.glow_alpha).texture);
    }
    if (glow_changed && painted_glow_ != nullptr) {
        painted_glow_->set_layers(still_layers(glow_look(frame.glow_alpha).picture, glow_rect_));
        painted_glow_->markDirty(DirtyMaterial);
    }
    bool sparks_moved = false;
    for (std::size_t i = 0; i < kSparkCount; ++i) {
        const SparkFrame& spark = frame.sparks[i];
        if (!changed([i](const Frame& f) { return f.sparks[i]; })) {
            continue;
        }
        QRectF rect(spark.left / pixel_ratio_, spark.top / pixel_ratio_, kSparkSize, kSparkSize);
        QColor colour = spark_colour_;
        colour.setAlpha(spark.alpha);
        if (zone_ != nullptr) {
            zone_->set_spark(i, rect, colour);
            sparks_moved = true;
        } else {
            sparks_[i]->setRect(rect);
            sparks_[i]->setColor(colour);
        }
    }
    if (zone_ != nullptr) {
        bool ground_changed = strip_moved || eyes_changed || glow_changed;
        if (ground_changed) {
            // The renderer repaints the ground itself this frame (painted_nodes.hpp); the
            // picture serves the frames after it.
            zone_->set_ground(spark_ground(frame), !shown_);
        } else if (sparks_moved) {
            zone_->show_ground();
        }
        if (ground_changed || sparks_moved) {
            zone_->markDirty(DirtyMaterial);
        }
    }
    shown_ = frame;
}

}  // namespace tessovar::app::backdrop
