#include "app/src/backdrop/backdrop_item.hpp"

#include <QAbstractAnimation>
#include <QQuickWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

#include "app/src/backdrop/scene_node.hpp"
#include "app/src/backdrop/scene_state.hpp"
#include "app/src/widgets/builtin_assets.hpp"

namespace tessovar::app::backdrop {

// An endless animation whose only job is to report the time: it runs on the same driver as every
// Qt Quick animation, so the scene advances once per frame, in step with the rest of the screen.
class BackdropItem::Clock : public QAbstractAnimation {
public:
    explicit Clock(BackdropItem& item) : item_(item) {}

    int duration() const override { return -1; }

protected:
    void updateCurrentTime(int milliseconds) override { item_.tick(milliseconds / 1000.0); }

private:
    BackdropItem& item_;
};

namespace {

// The pictures prepare_ahead started, until an item takes them. Only the UI thread touches it.
struct Ahead {
    QFuture<ScenePictures> pictures;
    QSizeF size;
    qreal pixel_ratio = 0;
};
Ahead& ahead() {
    static Ahead made;
    return made;
}

}  // namespace

void BackdropItem::prepare_ahead(QSizeF size, qreal pixel_ratio) {
    Ahead& slot = ahead();
    if (slot.pictures.isValid() && slot.size == size && slot.pixel_ratio == pixel_ratio) {
        return;
    }
    Backdrop scene;
    slot = Ahead{QtConcurrent::run([stripes = star_stripes(scene), size, pixel_ratio] {
                     return scene_pictures(widgets::builtin_assets(), stripes, size, pixel_ratio);
                 }),
                 size, pixel_ratio};
}

BackdropItem::BackdropItem(QQuickItem* parent)
    : QQuickItem(parent),
      assets_(widgets::builtin_assets()),
      clock_(std::make_unique<Clock>(*this)) {
    setFlag(ItemHasContents, true);
}

BackdropItem::~BackdropItem() {
    clock_->stop();
}

void BackdropItem::set_time(qreal seconds) {
    if (seconds == time_) {
        return;
    }
    time_ = seconds;
    requested_.reset();
    if (clock_->state() == QAbstractAnimation::Running) {
        // Go on from the new moment.
        clock_->stop();
        clock_start_ = time_;
        clock_->start();
    }
    emit timeChanged();
    update();
}

void BackdropItem::set_running(bool running) {
    if (running == running_) {
        return;
    }
    running_ = running;
    sync_clock(window());
    emit runningChanged();
}

void BackdropItem::set_assets(const AssetStore& assets) {
    assets_ = assets;
    builtin_assets_ = false;
    // The pictures are textures of the current node: build it anew.
    rebuild_ = true;
    prepared_ = {};
    prepare_pictures(window());
    update();
}

void BackdropItem::tick(double seconds) {
    time_ = clock_start_ + seconds;
    emit timeChanged();
    // Most ticks change nothing a screen can show; those cost no frame at all.
    qreal ratio = window()->effectiveDevicePixelRatio();
    Frame next = frame_at(scene_, stripes_, time_, ratio);
    if (next != requested_ || ratio != requested_ratio_) {
        requested_ = next;
        requested_ratio_ = ratio;
        update();
    }
}

void BackdropItem::sync_clock(const QQuickWindow* window) {
    bool wanted = running_ && window != nullptr && isComponentComplete();
    bool going = clock_->state() == QAbstractAnimation::Running;
    if (wanted && !going) {
        clock_start_ = time_;
        clock_->start();
    } else if (!wanted && going) {
        clock_->stop();
    }
}

void BackdropItem::prepare_pictures(const QQuickWindow* window) {
    if (window == nullptr) {
        return;
    }
    // Started as soon as the item joins its window, while the rest of the screen is still being
    // made. A scene that fills its window has no size of its own yet then: the window's is the
    // likely one. A wrong guess costs only the work; the node checks.
    QSizeF size = this->size();
    if (size.isEmpty()) {
        size = window->size();
    }
    if (size.isEmpty()) {
        return;
    }
    qreal ratio = window->effectiveDevicePixelRatio();
    if (prepared_.isValid() && prepared_size_ == size && prepared_ratio_ == ratio) {
        return;
    }
    prepared_size_ = size;
    prepared_ratio_ = ratio;
    if (Ahead& slot = ahead(); builtin_assets_ && slot.pictures.isValid() && slot.size == size &&
                               slot.pixel_ratio == ratio) {
        prepared_ = std::exchange(slot.pictures, {});
        return;
    }
    prepared_ = QtConcurrent::run([assets = assets_, stripes = stripes_, size, ratio] {
        return scene_pictures(assets, stripes, size, ratio);
    });
}

ScenePictures BackdropItem::take_pictures(QSizeF size, qreal pixel_ratio) {
    QFuture<ScenePictures> prepared = std::move(prepared_);
    prepared_ = {};
    if (prepared.isValid() && prepared_size_ == size && prepared_ratio_ == pixel_ratio) {
        return prepared.result();
    }
    return scene_pictures(assets_, stripes_, size, pixel_ratio);
}

void BackdropItem::componentComplete() {
    QQuickItem::componentComplete();
    sync_clock(window());
    prepare_pictures(window());
}

void BackdropItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        // The window the item is about to be in; window() may still name the old one.
        sync_clock(value.window);
        prepare_pictures(value.window);
    } else if (change == ItemDevicePixelRatioHasChanged) {
        // The pictures come at the new scale.
        prepare_pictures(window());
        update();
    }
}

void BackdropItem::geometryChange(const QRectF& next, const QRectF& previous) {
    QQuickItem::geometryChange(next, previous);
    if (next.size() != previous.size()) {
        prepare_pictures(window());
        update();
    }
}

QSGNode* BackdropItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<SceneNode*>(old);
    QSizeF size = this->size();
    if (size.isEmpty()) {
        delete node;
        return nullptr;
    }
    qreal ratio = window()->effectiveDevicePixelRatio();
    if (node != nullptr && (rebuild_ || !node->fits(size, ratio))) {
        delete node;
        node = nullptr;
    }
    if (node == nullptr) {
        node = new SceneNode(*window(), scene_, stripes_, take_pictures(size, ratio));
        rebuild_ = false;
    }
    // The frame the clock asked for, unless the time was set since or the scale changed.
    node->show(requested_ && requested_ratio_ == ratio ? *requested_
                                                       : frame_at(scene_, stripes_, time_, ratio));
    return node;
}

}  // namespace tessovar::app::backdrop
