#pragma once

#include <QColor>
#include <QSGNode>
#include <QSizeF>

#include <array>
#include <memory>
#include <vector>

#include "app/src/assets.hpp"
#include "app/src/backdrop/backdrop.hpp"
#include "app/src/backdrop/scene_state.hpp"

class QQuickWindow;
class QSGImageNode;
class QSGOpacityNode;
class QSGRectangleNode;
class QSGTexture;

namespace tessovar::app::backdrop {

// The whole scene as one scene-graph subtree, built once for a scene size and window scale.
// Its textures are made here and live as long as the node; a frame only moves nodes and changes
// colours and opacities (`show`), so nothing is drawn into pictures per frame.
//
// What is drawn, bottom to top: the sky as flat bands, the stars, the moon, the strip's slices,
// the eyes, the fire glow, the sparks and the fire. The veil and the lower shade have no nodes:
// they are folded into the colours of what lies under them (dusk.hpp).
class SceneNode : public QSGNode {
public:
    SceneNode(QQuickWindow& window, const Backdrop& scene, const AssetStore& assets, QSizeF size,
              qreal pixel_ratio);
    ~SceneNode() override;

    // Whether this node was built for these; otherwise it must be built anew.
    bool fits(QSizeF size, qreal pixel_ratio) const {
        return size == size_ && pixel_ratio == pixel_ratio_;
    }

    void show(const SceneState& state);

private:
    // One slice of the terrain strip, drawn twice side by side.
    struct Slice {
        std::array<QSGImageNode*, 2> copies{};
        qreal top = 0;  // from the strip's top
        qreal height = 0;
    };

    QSGTexture* texture(const QImage& image);
    // A picture node for the part of `rect` inside the scene (parts outside cost nothing).
    QSGImageNode* add_picture(QSGNode& parent, QSGTexture* texture, const QRectF& rect);
    void place(QSGImageNode& node, const QRectF& rect) const;
    void add_slice(const QImage& image, qreal top);
    qreal snapped(qreal logical) const;

    QQuickWindow& window_;
    QSizeF size_;
    qreal pixel_ratio_;
    // Textures are not owned by the picture nodes: their ownership rules differ between Qt
    // versions. Members are destroyed before the base class removes the children.
    std::vector<std::unique_ptr<QSGTexture>> textures_;

    std::array<QSGRectangleNode*, kStarCount> stars_{};
    // Each star's colour under the veil and the shade; a frame only sets its alpha.
    std::array<QColor, kStarCount> star_colours_;
    QSGNode* strip_ = nullptr;
    std::vector<Slice> slices_;
    QSGOpacityNode* eyes_ = nullptr;
    QSGOpacityNode* glow_ = nullptr;
    std::array<QSGRectangleNode*, kSparkCount> sparks_{};
    // The sparks' colour; a frame only sets its alpha.
    QColor spark_colour_;
};

}  // namespace tessovar::app::backdrop
