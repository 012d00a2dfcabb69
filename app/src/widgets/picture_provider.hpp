#pragma once

#include <QQuickImageProvider>

#include "app/src/assets.hpp"

namespace tessovar::app::widgets {

// The image source QML reaches the built-in pictures through: "image://tex/NAME@S" asks the
// store for "tex/NAME@S", the same name asset_name gives.
class PictureProvider : public QQuickImageProvider {
public:
    // The provider's id in image URLs; it doubles as the asset names' folder.
    static constexpr const char* kId = "tex";

    explicit PictureProvider(AssetStore store);

    // The decoded picture, or a null image when the store has no such name.
    QImage requestImage(const QString& id, QSize* size, const QSize& requested_size) override;

private:
    AssetStore store_;
};

}  // namespace tessovar::app::widgets
