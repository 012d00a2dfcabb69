/*
 * Turns the system's directory-change reports into one debounced changed() signal: each report
 * restarts a single-shot timer, so changed fires once kSettle after the last report in a burst.
 * follow() reconciles the watched folders with the wanted ones by their path text.
 */
#include "app/src/launcher/saves_watch.hpp"

#include <chrono>

#include "app/src/widgets/qt_values.hpp"
#include "platform/files.hpp"

namespace tessovar::app::launcher {

namespace {

namespace fs = std::filesystem;

// How long a burst of changes may last before it is reported as one.
constexpr std::chrono::milliseconds kSettle{250};

QString qt_path(const fs::path& path) {
    return widgets::qt_text(platform::path_text(path));
}

}  // namespace

SavesWatch::SavesWatch(QObject* parent) : QObject(parent) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettle);
    connect(&settle_, &QTimer::timeout, this, &SavesWatch::changed);
    // Each report restarts the timer: changes at 0, 100 and 200 ms produce one changed() at about
    // 450 ms.
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settle_,
            qOverload<>(&QTimer::start));
}

// Paths are compared as text, so the same folder spelled differently counts as a different folder.
void SavesWatch::follow(const std::vector<fs::path>& folders) {
    QStringList wanted;
    for (const fs::path& folder : folders) {
        wanted << qt_path(folder);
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
