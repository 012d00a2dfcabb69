#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <filesystem>
#include <vector>

namespace tessovar::app::launcher {

// Tells when the game's saves may have changed: a world created, removed or saved, also while
// the game runs and before the saves folder first exists. The system reports changes; nothing
// here polls. A burst of changes (a game saving many files) is reported once.
class SavesWatch : public QObject {
    Q_OBJECT

public:
    explicit SavesWatch(QObject* parent = nullptr);

    // Watches `saves` and `worlds` (its world folders), or, while `saves` does not exist yet,
    // the nearest folder above it that does, so its creation is seen.
    void follow(const std::filesystem::path& saves,
                const std::vector<std::filesystem::path>& worlds);

signals:
    void changed();

private:
    QFileSystemWatcher watcher_;
    QTimer settle_;
};

}  // namespace tessovar::app::launcher
