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

    // Watches exactly `folders` from now on: the saves folder and its worlds' folders, or the
    // nearest folder above a saves folder that does not exist yet (read off the UI thread, see
    // WorldsReading).
    void follow(const std::vector<std::filesystem::path>& folders);

signals:
    void changed();

private:
    QFileSystemWatcher watcher_;
    QTimer settle_;
};

}  // namespace tessovar::app::launcher
