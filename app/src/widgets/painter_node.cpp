#include "app/src/widgets/painter_node.hpp"

#include <QPainter>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace tessovar::app::widgets {

void paint_with_renderer(QQuickWindow& window, const QSGRenderNode& node,
                         const QSGRenderNode::RenderState& state,
                         const std::function<void(QPainter&)>& paint) {
    auto* painter = static_cast<QPainter*>(
        window.rendererInterface()->getResource(&window, QSGRendererInterface::PainterResource));
    if (painter == nullptr) {
        return;
    }
    // The clip is in window coordinates, so it goes before the node's own transform. The renderer
    // saves the painter's state before and restores it after.
    const QRegion* clip = state.clipRegion();
    const QTransform entry = painter->transform();
    const QTransform transform = node.matrix()->toTransform();
    painter->setOpacity(node.inheritedOpacity());
    if (clip == nullptr || clip->rectCount() <= 1) {
        if (clip != nullptr && !clip->isEmpty()) {
            painter->setClipRegion(*clip, Qt::ReplaceClip);
        }
        painter->setTransform(transform);
        paint(*painter);
        return;
    }
    for (const QRect& part : *clip) {
        painter->setTransform(entry);
        painter->setClipRect(part, Qt::ReplaceClip);
        painter->setTransform(transform);
        paint(*painter);
    }
}

}  // namespace tessovar::app::widgets
