#pragma once

#include <QSGRenderNode>

#include <functional>

class QPainter;
class QQuickWindow;

namespace tessovar::app::widgets {

// Runs `paint` for a render node of the software renderer with that renderer's own QPainter, in
// the node's coordinates, at its inherited opacity, clipped to what the renderer repaints. A clip
// of several rects is painted a rect at a time: inside anything but one rect QPainter blits and
// fills span by span and hands the spans to other threads. The rects do not overlap, so every
// pixel is still painted once, the same way.
void paint_with_renderer(QQuickWindow& window, const QSGRenderNode& node,
                         const QSGRenderNode::RenderState& state,
                         const std::function<void(QPainter&)>& paint);

}  // namespace tessovar::app::widgets
