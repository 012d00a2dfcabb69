#include "app/src/widgets/box_shadow.hpp"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>

#include <cmath>
#include <memory>

#include "app/src/widgets/blur.hpp"

namespace tessovar::app::widgets {

namespace {

// Owns the picture's texture. Image nodes of different Qt versions disagree on whether replacing
// a texture they own deletes the old one, so the image node never owns it.
class ShadowNode : public QSGNode {
public:
    explicit ShadowNode(QSGImageNode* image) : image(image) { appendChildNode(image); }

    QSGImageNode* image;
    std::unique_ptr<QSGTexture> texture;
};

}  // namespace

BoxShadow::BoxShadow(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

template <class T>
void BoxShadow::change(T& field, const T& value) {
    if (field == value) {
        return;
    }
    field = value;
    emit lookChanged();
    update();
}

void BoxShadow::set_offset_x(qreal value) {
    QPointF offset(value, offset_.y());
    change(offset_, offset);
}
void BoxShadow::set_offset_y(qreal value) {
    QPointF offset(offset_.x(), value);
    change(offset_, offset);
}
void BoxShadow::set_blur(qreal value) {
    change(blur_, std::max<qreal>(value, 0));
}
void BoxShadow::set_spread(qreal value) {
    change(spread_, value);
}
void BoxShadow::set_color(const QColor& value) {
    change(color_, value);
}
void BoxShadow::set_radius(qreal value) {
    change(radius_, std::max<qreal>(value, 0));
}

void BoxShadow::geometryChange(const QRectF& next, const QRectF& previous) {
    QQuickItem::geometryChange(next, previous);
    if (next.size() != previous.size()) {
        update();
    }
}

BoxShadow::Look BoxShadow::look() const {
    qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return {size(), blur_, spread_, radius_, color_.rgba(), ratio};
}

qreal BoxShadow::margin() const {
    return shadow_margin(blur_);
}

QImage BoxShadow::draw(const Look& look) const {
    qreal margin = this->margin();
    QSizeF logical = look.box + QSizeF(2 * (look.spread + margin), 2 * (look.spread + margin));
    QSize pixels(static_cast<int>(std::ceil(logical.width() * look.pixel_ratio)),
                 static_cast<int>(std::ceil(logical.height() * look.pixel_ratio)));

    QRectF shape(margin, margin, look.box.width() + 2 * look.spread,
                 look.box.height() + 2 * look.spread);
    // Like CSS, the spread grows rounded corners and leaves square ones square.
    qreal radius = look.radius > 0 ? std::max<qreal>(look.radius + look.spread, 0) : 0;
    QImage image = shadow_picture(pixels, look.pixel_ratio, shape, radius, look.blur,
                                  QColor::fromRgba(look.colour));
    image.setDevicePixelRatio(look.pixel_ratio);
    return image;
}

QSGNode* BoxShadow::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<ShadowNode*>(old);
    Look now = look();
    QSizeF spread_box = now.box + QSizeF(2 * spread_, 2 * spread_);
    if (spread_box.width() <= 0 || spread_box.height() <= 0 || color_.alpha() == 0) {
        delete node;
        drawn_.reset();
        return nullptr;
    }
    if (node == nullptr) {
        node = new ShadowNode(window()->createImageNode());
        // The software renderer draws the picture 1:1 on whole pixels either way; asked to
        // filter, it blends it span by span (handing tall pictures to its threads) instead of
        // blitting it.
        const bool software =
            window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
        node->image->setFiltering(software ? QSGTexture::Nearest : QSGTexture::Linear);
        drawn_.reset();
    }
    if (drawn_ != now) {
        std::unique_ptr<QSGTexture> texture(window()->createTextureFromImage(draw(now)));
        node->image->setTexture(texture.get());
        node->texture = std::move(texture);
        drawn_ = now;
    }
    qreal reach = spread_ + margin();
    node->image->setRect(QRectF(offset_.x() - reach, offset_.y() - reach,
                                now.box.width() + 2 * reach, now.box.height() + 2 * reach));
    return node;
}

}  // namespace tessovar::app::widgets
