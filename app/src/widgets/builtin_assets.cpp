/*
 * Builds the asset store from the PNG pictures compiled in as Qt resources, one per entry of
 * kAssetNames and in that table's order.
 */
#include "app/src/widgets/builtin_assets.hpp"

#include <QResource>
#include <QString>

#include <cassert>

namespace tessovar::app::widgets {

AssetStore builtin_assets() {
    std::array<std::string_view, kAssetCount> bytes;
    for (std::size_t i = 0; i < kAssetCount; ++i) {
        // Each name becomes :/tessovar/tex/<name>.png, read as Latin-1.
        QString path = QStringLiteral(":/tessovar/tex/%1.png")
                           .arg(QString::fromLatin1(kAssetNames[i].data(),
                                                    static_cast<qsizetype>(kAssetNames[i].size())));
        QResource resource(path);
        // The build lists every table entry and stores them uncompressed.
        assert(resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression);
        // The view points at the resource's own bytes rather than a copy, which is why they must
        // be stored uncompressed.
        bytes[i] = {reinterpret_cast<const char*>(resource.data()),
                    static_cast<std::size_t>(resource.size())};
    }
    return AssetStore(bytes);
}

}  // namespace tessovar::app::widgets
