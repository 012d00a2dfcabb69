#include "app/src/launcher/saves_watch.hpp"

#include <chrono>

namespace tessovar::app::launcher {

namespace {

namespace fs = std::filesystem;

// How long a burst of changes may last before it is reported as one.
constexpr std::chrono::milliseconds kSettle{250};

QString qt_path(const fs::path& path) {
    return QString::fromStdString(path.string());
}

}  // namespace

SavesWatch::SavesWatch(QObject* parent) : QObject(parent) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettle);
    connect(&settle_, &QTimer::timeout, this, &SavesWatch::changed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settle_,
            qOverload<>(&QTimer::start));
}

void SavesWatch::follow(const fs::path& saves, const std::vector<fs::path>& worlds) {
    QStringList wanted;
    std::error_code error;
    if (fs::is_directory(saves, error)) {
        wanted << qt_path(saves);
        for (const fs::path& world : worlds) {
            wanted << qt_path(world);
        }
    } else {
        for (fs::path above = saves.parent_path(); !above.empty(); above = above.parent_path()) {
            if (fs::is_directory(above, error)) {
                wanted << qt_path(above);
                break;
            }
            if (above == above.root_path()) {
                break;
            }
        }
    }
    QStringList watched = watcher_.directories();
    for (const QString& path : watched) {
        if (!wanted.contains(path)) {
            watcher_.removePath(path);
        }
    }
    for (const QString& path : wanted) {
        if (!watched.contains(path)) {
            watcher_.addPath(path);
        }
    }
}

}  // namespace tessovar::app::launcher
