/*
 * Blurs an 8-bit coverage mask with three box passes that approximate a Gaussian, and uses that
 * blur to turn a rounded rectangle into a coloured shadow picture. shadow_picture draws the shape
 * into an alpha mask and blur_mask spreads it. The blurred coverage then scales the colour's alpha
 * pixel by pixel. box_radii picks the box widths from the deviation, and box_pass runs one
 * sliding-sum window along a row or a column.
 */
#include "app/src/widgets/blur.hpp"

#include <QPainter>

#include <array>
#include <cassert>
#include <cmath>
#include <vector>

namespace tessovar::app::widgets {

namespace {

constexpr int kPasses = 3;

// Box widths whose three passes give the variance of the Gaussian (the usual "boxes for
// Gauss" split into a narrower and a wider odd width).
std::array<int, kPasses> box_radii(double sigma) {
    // For sigma 2: ideal = √17 ≈ 4.12, lower becomes 3 (even widths are stepped down), upper is 5,
    // and narrow = (48 − 27 − 36 − 9) / −16 = 1.5. That rounds to 2, so the radii are {1, 1, 2}.
    double ideal = std::sqrt(12.0 * sigma * sigma / kPasses + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) {
        --lower;
    }
    int upper = lower + 2;
    double narrow =
        (12.0 * sigma * sigma - kPasses * lower * lower - 4.0 * kPasses * lower - 3.0 * kPasses) /
        (-4.0 * lower - 4.0);
    int narrow_count = static_cast<int>(std::lround(narrow));
    std::array<int, kPasses> radii{};
    for (int i = 0; i < kPasses; ++i) {
        // A width w gives radius (w − 1) / 2. For sigma 0.3 every width is 1, so every radius is
        // 0.
        radii[i] = ((i < narrow_count ? lower : upper) - 1) / 2;
    }
    return radii;
}

// One box pass over `count` samples `step` apart, reading from `line` (a copy of them).
void box_pass(std::uint8_t* first, int count, int step, int radius, std::vector<int>& line) {
    // The samples are copied first because the pass writes its results back over them.
    line.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        line[i] = first[i * step];
    }
    int width = 2 * radius + 1;
    int sum = 0;
    // The window starts centred on sample 0. Samples past either end count as zero, which fades
    // the edges.
    for (int i = 0; i <= radius && i < count; ++i) {
        sum += line[i];
    }
    for (int i = 0; i < count; ++i) {
        // A rounded mean: (sum + width / 2) / width.
        first[i * step] = static_cast<std::uint8_t>((sum + width / 2) / width);
        if (int enter = i + radius + 1; enter < count) {
            sum += line[enter];
        }
        if (int leave = i - radius; leave >= 0) {
            sum -= line[leave];
        }
    }
}

}  // namespace

void blur_mask(std::span<std::uint8_t> mask, int width, int height, int stride, double sigma) {
    assert(static_cast<std::size_t>(stride) * height <= mask.size());
    if (sigma <= 0.0 || width <= 0 || height <= 0) {
        return;
    }
    // One buffer reused by every pass, so there is no allocation per row or column.
    std::vector<int> line;
    for (int radius : box_radii(sigma)) {
        // A radius of 0 would leave the samples unchanged, so the pass is skipped.
        if (radius == 0) {
            continue;
        }
        for (int y = 0; y < height; ++y) {
            box_pass(mask.data() + static_cast<std::size_t>(y) * stride, width, 1, radius, line);
        }
        // Columns step by the stride, so row padding is never read as a sample.
        for (int x = 0; x < width; ++x) {
            box_pass(mask.data() + x, height, stride, radius, line);
        }
    }
}

// For example, a blur of 10 reaches 15 logical pixels beyond the shape.
qreal shadow_margin(qreal blur) {
    // Three standard deviations (half the blur each) hold all but a trace of the Gaussian.
    return blur > 0 ? std::ceil(blur * 1.5) : 0;
}

QImage shadow_picture(QSize pixels, qreal pixel_ratio, const QRectF& shape, qreal radius,
                      qreal blur, const QColor& colour) {
    QImage mask(pixels, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        // The shape is given in logical pixels and drawn in device pixels.
        painter.scale(pixel_ratio, pixel_ratio);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(shape, radius, radius);
    }
    // The deviation is half the CSS blur, in device pixels: a blur of 10 at ratio 2 gives sigma
    // 10.
    blur_mask({mask.bits(), static_cast<std::size_t>(mask.sizeInBytes())}, mask.width(),
              mask.height(), static_cast<int>(mask.bytesPerLine()), blur / 2 * pixel_ratio);

    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels.height(); ++y) {
        const uchar* coverage = mask.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            // Coverage scales the colour's own alpha: alpha 128 at full coverage stays 128, and
            // zero coverage gives a transparent pixel.
            int alpha = colour.alpha() * coverage[x] / 255;
            out[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), alpha));
        }
    }
    return image;
}

}  // namespace tessovar::app::widgets
