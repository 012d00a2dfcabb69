#pragma once

#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QQuickItem>

#include <memory>
#include <optional>

#include "app/src/assets.hpp"
#include "app/src/backdrop/backdrop.hpp"
#include "app/src/backdrop/scene_frame.hpp"
#include "app/src/backdrop/scene_pictures.hpp"

namespace tessovar::app::backdrop {

// The animated night scene as one item: every layer is drawn from one clock in one scene-graph
// subtree, so a frame costs a few node updates instead of a hundred animated items. Place it
// first in the screen's root, filling it; everything else paints over it.
//
// `time` is the scene's clock in seconds since its animations started. While `running`, the
// item's own animation clock (Qt Quick's, the one every animation uses) advances it each frame,
// and the item asks for a new frame only when the screen would show a difference
// (scene_frame.hpp); a stopped item shows the moment `time` names, which is how tests pick their
// moments.
class BackdropItem : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(Backdrop)
    Q_PROPERTY(qreal time READ time WRITE set_time NOTIFY timeChanged)
    Q_PROPERTY(bool running READ running WRITE set_running NOTIFY runningChanged)

public:
    explicit BackdropItem(QQuickItem* parent = nullptr);
    ~BackdropItem() override;

    qreal time() const { return time_; }
    bool running() const { return running_; }
    void set_time(qreal seconds);
    void set_running(bool running);

    // The pictures come from the program's built-in store unless a caller hands another one.
    void set_assets(const AssetStore& assets);

    // Starts making the built-in pictures of a scene `size` big at `pixel_ratio` on the
    // background pool before any item exists: the program calls it before it loads its screen,
    // so that the pictures are made while the screen is, and the first scene item of that size
    // and scale takes them instead of starting its own. Call on the UI thread.
    static void prepare_ahead(QSizeF size, qreal pixel_ratio);

signals:
    void timeChanged();
    void runningChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void componentComplete() override;
    void geometryChange(const QRectF& next, const QRectF& previous) override;

private:
    class Clock;

    // Starts or stops the clock for the window the item is in and `running`.
    void sync_clock(const QQuickWindow* window);
    // The clock's seconds since it started.
    void tick(double seconds);
    // Starts making the pictures for the item's size and its window's scale on the background
    // pool, unless they are being made already; the first frame then finds them ready.
    void prepare_pictures(const QQuickWindow* window);
    // The pictures for this size and scale: the prepared ones if they fit, else made here.
    ScenePictures take_pictures(QSizeF size, qreal pixel_ratio);

    Backdrop scene_;
    StarStripes stripes_ = star_stripes(scene_);
    AssetStore assets_;
    // Whether assets_ is the built-in store, whose pictures may have been made ahead.
    bool builtin_assets_ = true;
    qreal time_ = 0;
    // The scene time at which the clock last started.
    qreal clock_start_ = 0;
    bool running_ = true;
    // The frame the clock last asked for, at this scale: a tick that would show the same one
    // asks for none.
    std::optional<Frame> requested_;
    qreal requested_ratio_ = 0;
    // The next frame builds the scene's node anew (new pictures).
    bool rebuild_ = false;
    // Pictures being made for the next node, and for which size and scale; taken (and let go)
    // when the node is built.
    QFuture<ScenePictures> prepared_;
    QSizeF prepared_size_;
    qreal prepared_ratio_ = 0;
    std::unique_ptr<Clock> clock_;
};

}  // namespace tessovar::app::backdrop
