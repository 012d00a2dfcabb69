#pragma once

#include <QColor>
#include <QImage>
#include <QSGNode>
#include <QSizeF>

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "app/src/backdrop/backdrop.hpp"
#include "app/src/backdrop/dusk.hpp"
#include "app/src/backdrop/painted_nodes.hpp"
#include "app/src/backdrop/scene_frame.hpp"
#include "app/src/backdrop/scene_pictures.hpp"

class QQuickWindow;
class QSGImageNode;
class QSGOpacityNode;
class QSGRectangleNode;
class QSGTexture;

namespace tessovar::app::backdrop {

// The whole scene as one scene-graph subtree, built once for a scene size and window scale from
// the pictures made for them (scene_pictures.hpp). Its textures are made here and live as long as
// the node; a frame only moves nodes and changes colours and opacities (`show`), so nothing is
// drawn into pictures per frame. Only what differs from the frame shown before is touched: the
// software renderer repaints every node it is told about, changed or not.
//
// What is drawn, bottom to top: the sky as flat bands, the stars, the moon, the strip's slices,
// the eyes, the fire glow, the sparks and the fire. The veil and the lower shade have no nodes:
// they are folded into the colours of what lies under them (dusk.hpp). With the software
// renderer the sky and the stars are stripes that paint themselves, and so are the strip's two
// slices and the zone of the sparks (painted_nodes.hpp).
class SceneNode : public QSGNode {
public:
    SceneNode(QQuickWindow& window, const Backdrop& scene, const StarStripes& stripes,
              ScenePictures pictures);
    ~SceneNode() override;

    // Whether this node was built for these; otherwise it must be built anew.
    bool fits(QSizeF size, qreal pixel_ratio) const {
        return size == size_ && pixel_ratio == pixel_ratio_;
    }

    void show(const Frame& frame);

private:
    // One piece of the terrain strip, drawn twice a picture's width apart: by two picture nodes,
    // or with the software renderer by the strip's painted nodes.
    struct Slice {
        std::array<QSGImageNode*, 2> copies{};
        QRectF rect;  // from the strip's top-left corner
        QImage image;
        bool solid = false;
    };
    // Where a picture node puts a picture `pixels` big meant for `rect`: the part inside the
    // scene, and which part of the picture that is.
    struct Placement {
        QRectF rect;
        QRectF source;
    };

    QSGTexture* texture(const QImage& image);
    // A picture node for the part of `rect` inside the scene (parts outside cost nothing).
    QSGImageNode* add_picture(QSGNode& parent, QSGTexture* texture, const QRectF& rect);
    // A still picture over `rect`: with the software renderer a node that paints itself (the
    // renderer's own picture node, cut into a region by the nodes over it, blends span by span on
    // the raster engine's threads), else a picture node.
    void add_still(QSGNode& parent, const QImage& image, const QRectF& rect);
    // The painted node's one layer: `image` over `rect`.
    std::vector<Layer> still_layers(const QImage& image, const QRectF& rect) const;
    Placement placement(QSizeF pixels, const QRectF& rect) const;
    void place(QSGImageNode& node, const QRectF& rect) const;
    // A slice of the strip `top` below its top, as one piece or, see-through, as the pieces of
    // it that are not wholly transparent.
    void add_slice(const QImage& image, qreal top, bool in_pieces);
    // The painted nodes that stand for the slices with the software renderer.
    void add_painted_strip(const StripPictures& strip, bool covers);
    // The slices' pictures where the strip's left edge is at `strip_left` device pixels.
    std::vector<Layer> strip_layers(int strip_left, bool solid) const;
    QRectF slice_copy(const QRectF& rect, int strip_left, std::size_t copy) const;
    qreal snapped(qreal logical) const;

    // The sky and the stars as rectangle nodes.
    void add_sky(const Backdrop& scene, const std::vector<Band>& bands, qreal sky_bottom);
    // The sky and the stars for the software renderer: stripes that paint themselves.
    void add_painted_sky(const Backdrop& scene, const StarStripes& stripes,
                         const std::vector<Band>& bands, qreal sky_bottom);
    // The bands' fills inside `rect`.
    std::vector<Fill> sky_in(const std::vector<Band>& bands, const QRectF& rect) const;
    // The zone's ground for `frame`: the strip, the eyes and the glow, as their nodes draw them.
    QImage spark_ground(const Frame& frame);

    QQuickWindow& window_;
    QSizeF size_;
    qreal pixel_ratio_;
    bool software_;
    // Textures are not owned by the picture nodes: their ownership rules differ between Qt
    // versions. Members are destroyed before the base class removes the children.
    std::vector<std::unique_ptr<QSGTexture>> textures_;

    // Each star's colour under the veil and the shade; a frame only sets its alpha.
    std::array<QColor, kStarCount> star_colours_;
    // A node per star, or with the software renderer a stripe per few dozen: star i is star
    // star_in_stripe_[i] of stripe stripe_of_[i].
    std::array<QSGRectangleNode*, kStarCount> stars_{};
    std::array<StarStripeNode*, kStarStripes> stripes_{};
    std::array<int, kStarCount> stripe_of_{};
    std::array<std::size_t, kStarCount> star_in_stripe_{};

    QSGNode* strip_ = nullptr;
    std::vector<Slice> slices_;
    // With the software renderer: the see-through slice's pieces and the solid slice, painted.
    PictureNode* open_strip_ = nullptr;
    PictureNode* solid_strip_ = nullptr;
    QSGOpacityNode* eyes_ = nullptr;
    // The glow steps between two opacities. Each is a picture of its own rather than an opacity
    // node: QPainter blends a picture at an opacity below one several times slower.
    struct GlowLook {
        std::uint8_t alpha = 0;
        QImage picture;
        QSGTexture* texture = nullptr;
    };
    const GlowLook& glow_look(std::uint8_t alpha);
    QSGImageNode* glow_ = nullptr;
    PictureNode* painted_glow_ = nullptr;
    // The still pictures painted nodes draw from.
    std::deque<QImage> stills_;
    std::deque<GlowLook> glow_looks_;

    // A node per spark, or with the software renderer the zone they rise in, with the pictures
    // its ground is made of: the rows of the strip there, the eye and the glow.
    std::array<QSGRectangleNode*, kSparkCount> sparks_{};
    SparkZoneNode* zone_ = nullptr;
    QImage solid_;
    QImage zone_strip_;         // rows of solid_, not a copy
    qreal zone_strip_top_ = 0;  // from the strip's top
    QImage eye_;
    std::array<QRectF, 2> eye_rects_;
    QRectF glow_rect_;
    // The sparks' colour; a frame only sets its alpha.
    QColor spark_colour_;

    // What the nodes show now; none before the first frame.
    std::optional<Frame> shown_;
};

}  // namespace tessovar::app::backdrop
