#include "app/src/widgets/picture_provider.hpp"

namespace tessovar::app::widgets {

PictureProvider::PictureProvider(AssetStore store)
    : QQuickImageProvider(QQuickImageProvider::Image), store_(store) {}

QImage PictureProvider::requestImage(const QString& id, QSize* size, const QSize&) {
    QByteArray name = id.toUtf8();
    std::optional<std::string_view> bytes =
        store_.load({name.constData(), static_cast<std::size_t>(name.size())});
    QImage image;
    if (bytes) {
        // Builders set the drawn size themselves, so the request size is not needed here.
        image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                           static_cast<int>(bytes->size()), "PNG");
    }
    if (size != nullptr) {
        *size = image.size();
    }
    return image;
}

}  // namespace tessovar::app::widgets
