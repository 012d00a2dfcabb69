#include "app/src/widgets/panel.hpp"

#include <QPainter>
#include <QQuickWindow>
#include <QSGRectangleNode>
#include <QSGRenderNode>
#include <QSGRendererInterface>

#include <algorithm>
#include <array>

#include "app/src/widgets/painter_node.hpp"

namespace tessovar::app::widgets {

namespace {

// Rows of one fill, in logical pixels: at twice the scale still under the raster engine's
// threshold for handing a fill to its threads.
constexpr int kBand = 32;

// What the panel fills, in its own coordinates, as a Rectangle without radius fills it: the
// item's rect grown to whole pixels, four border strips (the top and bottom ones between the
// side ones), then the inside.
struct Shape {
    std::array<QRectF, 4> borders;
    QRectF inside;
};

Shape shape_of(QSizeF size, int border) {
    const QRect rect = QRectF(QPointF(0, 0), size).toAlignedRect();
    const qreal across = std::min<qreal>(border, rect.width() * 0.5);
    const qreal down = std::min<qreal>(border, rect.height() * 0.5);
    const qreal right = rect.width();
    const qreal bottom = rect.height();
    Shape shape;
    shape.borders = {QRectF(QPointF(across, 0), QPointF(right - across, down)),
                     QRectF(QPointF(across, bottom - down), QPointF(right - across, bottom)),
                     QRectF(QPointF(0, 0), QPointF(across, bottom)),
                     QRectF(QPointF(right - across, 0), QPointF(right, bottom))};
    QRectF inside = QRectF(rect).marginsRemoved(QMarginsF(border, border, border, border));
    inside.setWidth(std::max<qreal>(inside.width(), 0));
    inside.setHeight(std::max<qreal>(inside.height(), 0));
    shape.inside = inside;
    return shape;
}

// The software renderer's node: the same fills through the renderer's own painter, a band of
// rows at a time. The bands meet at whole logical rows, so every pixel is filled as before.
class BandedNode final : public QSGRenderNode {
public:
    explicit BandedNode(QQuickWindow& window) : window_(window) {}

    void set(const Shape& shape, QSizeF size, const QColor& colour, const QColor& border,
             int border_width) {
        shape_ = shape;
        rect_ = QRectF(QRectF(QPointF(0, 0), size).toAlignedRect());
        colour_ = colour;
        border_ = border;
        border_width_ = border_width;
    }

    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return rect_; }

    void render(const RenderState* state) override {
        paint_with_renderer(window_, *this, *state, [this](QPainter& painter) {
            painter.setRenderHint(QPainter::Antialiasing, false);
            paint(painter);
        });
    }

private:
    template <class Fill>
    static void banded(const QRectF& rect, const Fill& fill) {
        if (!rect.isValid()) {
            return;
        }
        for (qreal top = rect.top(); top < rect.bottom(); top += kBand) {
            fill(QRectF(QPointF(rect.left(), top),
                        QPointF(rect.right(), std::min(top + kBand, rect.bottom()))));
        }
    }

    void paint(QPainter& painter) const {
        if (border_width_ > 0) {
            for (const QRectF& strip : shape_.borders) {
                banded(strip, [&](const QRectF& band) { painter.fillRect(band, border_); });
            }
        }
        if (colour_.alpha() > 0) {
            const QBrush brush(colour_);
            banded(shape_.inside, [&](const QRectF& band) { painter.fillRect(band, brush); });
        }
    }

    QQuickWindow& window_;
    Shape shape_;
    QRectF rect_;
    QColor colour_;
    QColor border_;
    int border_width_ = 0;
};

// Other renderers: a rectangle node per fill.
class RectanglesNode final : public QSGNode {
public:
    explicit RectanglesNode(QQuickWindow& window) {
        for (QSGRectangleNode*& node : nodes_) {
            node = window.createRectangleNode();
            appendChildNode(node);
        }
    }

    void set(const Shape& shape, const QColor& colour, const QColor& border, int border_width) {
        for (std::size_t i = 0; i < shape.borders.size(); ++i) {
            QRectF strip =
                border_width > 0 && shape.borders[i].isValid() ? shape.borders[i] : QRectF();
            nodes_[i]->setRect(strip);
            nodes_[i]->setColor(border);
        }
        nodes_.back()->setRect(colour.alpha() > 0 ? shape.inside : QRectF());
        nodes_.back()->setColor(colour);
    }

private:
    std::array<QSGRectangleNode*, 5> nodes_{};
};

}  // namespace

Panel::Panel(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

template <class T>
void Panel::change(T& field, const T& value) {
    if (field == value) {
        return;
    }
    field = value;
    emit lookChanged();
    update();
}

void Panel::set_color(const QColor& value) {
    change(color_, value);
}
void Panel::set_border_color(const QColor& value) {
    change(border_color_, value);
}
void Panel::set_border_width(int value) {
    change(border_width_, std::max(value, 0));
}

void Panel::geometryChange(const QRectF& next, const QRectF& previous) {
    QQuickItem::geometryChange(next, previous);
    if (next.size() != previous.size()) {
        update();
    }
}

QSGNode* Panel::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    // A border of no colour is no border, as for a Rectangle.
    const int border = border_color_.alpha() > 0 ? border_width_ : 0;
    if (width() <= 0 || height() <= 0 || (color_.alpha() == 0 && border == 0)) {
        delete old;
        return nullptr;
    }
    const Shape shape = shape_of(size(), border);
    if (window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        auto* node = static_cast<BandedNode*>(old);
        if (node == nullptr) {
            node = new BandedNode(*window());
        }
        node->set(shape, size(), color_, border_color_, border);
        node->markDirty(QSGNode::DirtyMaterial);
        return node;
    }
    auto* node = static_cast<RectanglesNode*>(old);
    if (node == nullptr) {
        node = new RectanglesNode(*window());
    }
    node->set(shape, color_, border_color_, border);
    return node;
}

}  // namespace tessovar::app::widgets
