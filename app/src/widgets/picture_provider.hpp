#pragma once

#include <QImage>
#include <QQuickImageProvider>

#include <string_view>

#include "app/src/assets.hpp"

namespace tessovar::app::widgets {

// A stored picture ("tex/NAME@S") decoded from its PNG bytes; a null image when the store has no
// such name.
QImage load_picture(const AssetStore& store, std::string_view name);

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
