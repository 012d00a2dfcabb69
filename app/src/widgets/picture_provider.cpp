/*
 * Turns asset names into images for QML: load_picture decodes a stored PNG, and PictureProvider
 * answers image requests by looking the id up in its store.
 */
#include "app/src/widgets/picture_provider.hpp"

namespace tessovar::app::widgets {

QImage load_picture(const AssetStore& store, std::string_view name) {
    QImage image;
    // A name the store lacks, or bytes that are not a PNG, leave the image null.
    if (std::optional<std::string_view> bytes = store.load(name)) {
        image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                           static_cast<int>(bytes->size()), "PNG");
    }
    return image;
}

PictureProvider::PictureProvider(AssetStore store)
    : QQuickImageProvider(QQuickImageProvider::Image), store_(store) {}

QImage PictureProvider::requestImage(const QString& id, QSize* size, const QSize&) {
    // The id reaches the store as UTF-8 bytes, viewed from this local array.
    QByteArray name = id.toUtf8();
    // Builders set the drawn size themselves, so the request size is not needed here.
    QImage image = load_picture(store_, {name.constData(), static_cast<std::size_t>(name.size())});
    // A null image reports a size of zero by zero.
    if (size != nullptr) {
        *size = image.size();
    }
    return image;
}

}  // namespace tessovar::app::widgets
