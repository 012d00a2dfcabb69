#include "app/src/backdrop/scene_pictures.hpp"

#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/src/backdrop/dusk.hpp"
#include "app/src/backdrop/scene_layout.hpp"
#include "app/src/widgets/blur.hpp"
#include "app/src/widgets/picture_provider.hpp"
#include "app/src/widgets/qt_values.hpp"

namespace tessovar::app::backdrop {

namespace {

// Folds the films over a premultiplied picture whose top row lies at logical height `top`;
// `fold_at` gives the fold for a logical height. Pictures are millions of pixels, so each row's
// fold becomes 16-bit fixed-point factors and a pixel costs a few integer operations.
void fold_rows(QImage& image, qreal top, qreal pixel_ratio, int first_row, int end_row,
               const std::function<Fold(double)>& fold_at) {
    constexpr int kShift = 16;
    constexpr double kOne = 1 << kShift;
    auto fixed = [](double factor) {
        return static_cast<std::uint32_t>(std::lround(factor * kOne));
    };
    for (int row = first_row; row < end_row; ++row) {
        Fold fold = fold_at(top + (row + 0.5) / pixel_ratio);
        const std::uint32_t add[3] = {fixed(fold.red), fixed(fold.green), fixed(fold.blue)};
        const std::uint32_t keep = fixed(fold.keep);
        auto channel = [keep](std::uint32_t alpha, std::uint32_t add, std::uint32_t value) {
            std::uint32_t folded = (alpha * add + keep * value + (1u << (kShift - 1))) >> kShift;
            return static_cast<int>(std::min(folded, alpha));
        };
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int x = 0; x < image.width(); ++x) {
            QRgb pixel = line[x];
            std::uint32_t alpha = qAlpha(pixel);
            if (alpha == 0) {
                continue;
            }
            line[x] = qRgba(channel(alpha, add[0], static_cast<std::uint32_t>(qRed(pixel))),
                            channel(alpha, add[1], static_cast<std::uint32_t>(qGreen(pixel))),
                            channel(alpha, add[2], static_cast<std::uint32_t>(qBlue(pixel))),
                            static_cast<int>(alpha));
        }
    }
}

// Cuts away the fully transparent border, which would cost filling and nothing else.
void trim(Sprite& sprite, qreal pixel_ratio) {
    const QImage& image = sprite.image;
    int left = image.width();
    int right = -1;
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        sprite = {};
        return;
    }
    QRect kept(left, top, right - left + 1, bottom - top + 1);
    sprite.image = image.copy(kept);
    sprite.rect = QRectF(sprite.rect.topLeft() + QPointF(left, top) / pixel_ratio,
                         QSizeF(kept.size()) / pixel_ratio);
}

// The blurred shadow of a box (grown by the glow's spread, rounded by `radius`) with the box
// drawn over it by `paint` in the box's own coordinates, placed on whole device pixels.
Sprite glowing(const Box& box, qreal radius, const Glow& glow, qreal pixel_ratio,
               const std::function<void(QPainter&)>& paint) {
    qreal margin = widgets::shadow_margin(glow.blur);
    qreal reach = glow.spread + margin;
    // The whole sprite moves by less than half a device pixel to sit on the pixel grid.
    QPointF corner(std::round((box.left - reach) * pixel_ratio) / pixel_ratio,
                   std::round((box.top - reach) * pixel_ratio) / pixel_ratio);
    QSizeF size(box.width + 2 * reach, box.height + 2 * reach);
    QSize pixels(static_cast<int>(std::ceil(size.width() * pixel_ratio)),
                 static_cast<int>(std::ceil(size.height() * pixel_ratio)));

    QRectF grown(margin, margin, box.width + 2 * glow.spread, box.height + 2 * glow.spread);
    // Like CSS, the spread grows rounded corners; a huge radius makes a circle.
    qreal corner_radius =
        radius > 0 ? std::min(radius + glow.spread, std::min(grown.width(), grown.height()) / 2)
                   : 0;
    QImage image = widgets::shadow_picture(pixels, pixel_ratio, grown, corner_radius, glow.blur,
                                           qt_colour(glow.colour));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(pixel_ratio, pixel_ratio);
        painter.translate(QPointF(box.left, box.top) - corner);
        painter.setPen(Qt::NoPen);
        paint(painter);
    }
    Sprite sprite{image, QRectF(corner, size)};
    trim(sprite, pixel_ratio);
    return sprite;
}

// Whether every pixel of a row is fully transparent.
bool see_through_row(const QImage& image, int row) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
    return std::all_of(line, line + image.width(), [](QRgb pixel) { return qAlpha(pixel) == 0; });
}

}  // namespace

Sprite moon_sprite(qreal pixel_ratio, qreal height) {
    Sprite moon = glowing(kMoon, 0, kMoonGlow, pixel_ratio, [](QPainter& painter) {
        painter.fillRect(QRectF(0, 0, kMoon.width, kMoon.height), qt_colour(kMoonColour));
        for (const Box& crater : kCraters) {
            painter.fillRect(QRectF(crater.left, crater.top, crater.width, crater.height),
                             qt_colour(kCraterColour));
        }
    });
    fold_rows(moon.image, moon.rect.top(), pixel_ratio, 0, moon.image.height(),
              [height](double y) { return dusk_at(y, height); });
    return moon;
}

Sprite eye_sprite(qreal pixel_ratio, qreal height) {
    Sprite eye = glowing(kEyes, 0, kEyeGlow, pixel_ratio, [](QPainter& painter) {
        painter.fillRect(QRectF(0, 0, kEyes.width, kEyes.height), qt_colour(kEyeColour));
    });
    // The eyes lie over the veil but under the shade.
    fold_rows(eye.image, eye.rect.top(), pixel_ratio, 0, eye.image.height(),
              [height](double y) { return fold({shade_at(y, height)}); });
    return eye;
}

Sprite fire_glow_sprite(qreal pixel_ratio) {
    Box glow{kCampfire.left + kFireGlow.left, kCampfire.top + kFireGlow.top, kFireGlow.width,
             kFireGlow.height};
    return glowing(glow, kFireGlowRadius, kFireGlowShadow, pixel_ratio, [](QPainter& painter) {
        painter.setBrush(qt_colour(kFireGlowColour));
        painter.drawEllipse(QRectF(0, 0, kFireGlow.width, kFireGlow.height));
    });
}

std::vector<Piece> pieces(const QImage& picture, int width) {
    std::vector<Piece> found;
    for (int left = 0; left < picture.width(); left += width) {
        Sprite piece{
            picture.copy(left, 0, std::min(width, picture.width() - left), picture.height()),
            QRectF(left, 0, 0, 0)};
        trim(piece, 1);
        if (!piece.image.isNull()) {
            found.push_back(
                {piece.image, QRect(piece.rect.topLeft().toPoint(), piece.image.size())});
        }
    }
    return found;
}

QImage with_sky(QImage picture, qreal top, qreal pixel_ratio, qreal height) {
    picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    for (int row = 0; row < picture.height(); ++row) {
        widgets::Colour sky = dusk_sky(top + (row + 0.5) / pixel_ratio, height);
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(row));
        for (int x = 0; x < picture.width(); ++x) {
            // The premultiplied pixel over the opaque sky.
            QRgb pixel = line[x];
            int keep = 255 - qAlpha(pixel);
            auto channel = [keep](int value, int under) {
                return value + (keep * under + 127) / 255;
            };
            line[x] = qRgb(channel(qRed(pixel), sky.red), channel(qGreen(pixel), sky.green),
                           channel(qBlue(pixel), sky.blue));
        }
    }
    // Every pixel is opaque now, so the same bytes read as RGB32: the renderer then knows the
    // picture needs no blending.
    picture.reinterpretAsFormat(QImage::Format_RGB32);
    return picture;
}

StripPictures strip_pictures(QImage panorama, qreal pixel_ratio, qreal height, qreal open_until) {
    panorama.convertTo(QImage::Format_ARGB32_Premultiplied);
    int shown = std::clamp(static_cast<int>(std::ceil((height - kStripTop) * pixel_ratio)), 0,
                           panorama.height());
    int first = 0;
    while (first < shown && see_through_row(panorama, first)) {
        ++first;
    }
    int cut = std::clamp(static_cast<int>(std::ceil((open_until - kStripTop) * pixel_ratio)), first,
                         shown);
    fold_rows(panorama, kStripTop, pixel_ratio, first, shown,
              [height](double y) { return dusk_at(y, height); });

    StripPictures pictures;
    int width = panorama.width();
    if (cut > first) {
        pictures.open = panorama.copy(0, first, width, cut - first);
        pictures.open_top = first / pixel_ratio;
    }
    if (shown > cut) {
        pictures.solid_top = cut / pixel_ratio;
        pictures.solid = with_sky(panorama.copy(0, cut, width, shown - cut),
                                  kStripTop + pictures.solid_top, pixel_ratio, height);
    }
    return pictures;
}

ScenePictures scene_pictures(const AssetStore& assets, const StarStripes& stripes, QSizeF size,
                             qreal pixel_ratio) {
    ScenePictures pictures{.size = size, .pixel_ratio = pixel_ratio};
    qreal height = size.height();
    // The glows' blurs on another worker of the pool while this one decodes the panorama, the
    // longest part. Without a free worker, waiting for them runs them here.
    QFuture<void> sprites = QtConcurrent::run([&pictures, &assets, pixel_ratio, height] {
        pictures.moon = moon_sprite(pixel_ratio, height);
        pictures.eye = eye_sprite(pixel_ratio, height);
        pictures.glow = fire_glow_sprite(pixel_ratio);
        pictures.fire = widgets::load_picture(assets, asset_name(kFire, pixel_ratio));
        if (!pictures.fire.isNull()) {
            pictures.fire.convertTo(QImage::Format_ARGB32_Premultiplied);
        }
    });
    pictures.strip =
        strip_pictures(widgets::load_picture(assets, asset_name(kPanorama, pixel_ratio)),
                       pixel_ratio, height, stripes.edges.back());
    sprites.waitForFinished();
    return pictures;
}

}  // namespace tessovar::app::backdrop
