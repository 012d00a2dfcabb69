#include "app/src/widgets/cached_words.hpp"

#include <QGlyphRun>
#include <QPainter>
#include <QQuickWindow>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QTextLayout>

#include <cmath>
#include <utility>

namespace tessovar::app::widgets {

namespace {

// The words' node for the software renderer: the glyphs drawn once into a picture placed on whole
// device pixels, the words' own place between pixels kept inside it, then blitted. Drawn onto a
// clear picture rather than onto the scene, their edge pixels may differ from directly drawn
// words by a few levels; nothing a player can see.
class WordsNode final : public QSGRenderNode {
public:
    explicit WordsNode(QQuickWindow& window) : window_(window) {}

    void set(QList<QGlyphRun> runs, const QRectF& bounds, const QColor& colour, qreal shadow_offset,
             const QColor& shadow_colour) {
        runs_ = std::move(runs);
        colour_ = colour;
        shadow_offset_ = shadow_offset;
        shadow_colour_ = shadow_colour;
        bounds_ =
            bounds.united(bounds.translated(shadow_offset, shadow_offset)).adjusted(-1, -1, 1, 1);
        picture_ = {};
    }

    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return bounds_; }

    void render(const RenderState* state) override {
        auto* painter = static_cast<QPainter*>(window_.rendererInterface()->getResource(
            &window_, QSGRendererInterface::PainterResource));
        if (painter == nullptr || runs_.isEmpty()) {
            return;
        }
        const QTransform entry = painter->transform();
        painter->setTransform(matrix()->toTransform());
        // Where the item's corner falls in device pixels, and how large a pixel is.
        const QTransform device = painter->deviceTransform();
        const QPointF corner(device.dx(), device.dy());
        const QPointF whole(std::floor(corner.x()), std::floor(corner.y()));
        const QPointF past = corner - whole;
        const qreal scale = device.m11();
        const qreal ratio = painter->device()->devicePixelRatio();
        if (picture_.isNull() || past != past_ || scale != scale_) {
            draw(past, scale, ratio);
        }
        const QPointF at = (whole + QPointF(origin_)) / ratio;
        painter->setOpacity(inheritedOpacity());
        // As the scene's painted nodes: the clip is in window coordinates, and a clip of several
        // rects goes a rect at a time, so the picture is always blitted.
        const QRegion* clip = state->clipRegion();
        auto blit = [&] {
            painter->resetTransform();
            painter->drawImage(at, picture_);
        };
        if (clip == nullptr || clip->rectCount() <= 1) {
            if (clip != nullptr && !clip->isEmpty()) {
                painter->setTransform(entry);
                painter->setClipRegion(*clip, Qt::ReplaceClip);
            }
            blit();
            return;
        }
        for (const QRect& part : *clip) {
            painter->setTransform(entry);
            painter->setClipRect(part, Qt::ReplaceClip);
            blit();
        }
    }

private:
    // The shadow, then the face over it, drawn by the same calls as the two Text items draw them,
    // at `scale` device pixels a logical one and `past` beyond a whole pixel.
    void draw(QPointF past, qreal scale, qreal ratio) {
        const QTransform placed(scale, 0, 0, scale, past.x(), past.y());
        const QRectF area = placed.mapRect(bounds_);
        origin_ = QPoint(static_cast<int>(std::floor(area.left())),
                         static_cast<int>(std::floor(area.top())));
        const QSize size(static_cast<int>(std::ceil(area.right())) - origin_.x(),
                         static_cast<int>(std::ceil(area.bottom())) - origin_.y());
        QImage picture(size, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.setTransform(placed * QTransform::fromTranslate(-origin_.x(), -origin_.y()));
            const std::pair<QPointF, QColor> copies[] = {
                {QPointF(shadow_offset_, shadow_offset_), shadow_colour_}, {QPointF(), colour_}};
            for (const auto& [offset, colour] : copies) {
                painter.setPen(colour);
                for (const QGlyphRun& run : runs_) {
                    painter.drawGlyphRun(offset, run);
                }
            }
        }
        picture.setDevicePixelRatio(ratio);
        picture_ = picture;
        past_ = past;
        scale_ = scale;
    }

    QQuickWindow& window_;
    QList<QGlyphRun> runs_;
    QColor colour_;
    qreal shadow_offset_ = 0;
    QColor shadow_colour_;
    QRectF bounds_;
    QImage picture_;
    QPoint origin_;
    QPointF past_;
    qreal scale_ = 0;
};

}  // namespace

CachedWords::CachedWords(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

template <class T>
void CachedWords::change(T& field, const T& value) {
    if (field == value) {
        return;
    }
    field = value;
    emit lookChanged();
    update();
}

void CachedWords::set_text(const QString& value) {
    change(text_, value);
}
void CachedWords::set_font(const QFont& value) {
    change(font_, value);
}
void CachedWords::set_color(const QColor& value) {
    change(color_, value);
}
void CachedWords::set_shadow_color(const QColor& value) {
    change(shadow_color_, value);
}
void CachedWords::set_shadow_offset(qreal value) {
    change(shadow_offset_, value);
}

QList<QGlyphRun> CachedWords::glyph_runs() const {
    // One line laid out as a Text item lays out plain text: design metrics, no wrapping, the
    // line's top at the item's top.
    QTextLayout layout(text_, font_);
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    return layout.glyphRuns();
}

QSGNode* CachedWords::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    if (text_.isEmpty() ||
        window()->rendererInterface()->graphicsApi() != QSGRendererInterface::Software) {
        delete old;
        return nullptr;
    }
    auto* node = static_cast<WordsNode*>(old);
    if (node == nullptr) {
        node = new WordsNode(*window());
    }
    QList<QGlyphRun> runs = glyph_runs();
    QRectF bounds;
    for (const QGlyphRun& run : runs) {
        bounds = bounds.united(run.boundingRect());
    }
    node->set(std::move(runs), bounds, color_, shadow_offset_, shadow_color_);
    node->markDirty(QSGNode::DirtyMaterial);
    return node;
}

}  // namespace tessovar::app::widgets
