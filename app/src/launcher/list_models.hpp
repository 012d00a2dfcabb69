#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QColor>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

#include "library/records.hpp"
#include "library/worlds.hpp"

namespace tessovar::app::launcher {

// The version menu's rows: each version's look and whether it is the selected one, whose row
// reads "выбрана".
class VersionListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the launcher makes its own lists")

public:
    enum Role { Look = Qt::UserRole + 1, Trailing, Selected };

    explicit VersionListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Takes a new list (rebuilding the rows only when it differs) and the selected row.
    void show(const std::vector<library::Version>& versions, std::size_t selected);

private:
    std::vector<library::Version> versions_;
    std::size_t selected_ = 0;
};

// The worlds card's rows: the three most recently played worlds with how long ago.
class WorldListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the launcher makes its own lists")

public:
    enum Role { Name = Qt::UserRole + 1, Trailing };
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    explicit WorldListModel(Clock now, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Keeps the first three of `worlds` (newest first); the ages are read afresh.
    void show(const std::vector<library::World>& worlds);

private:
    std::vector<library::World> worlds_;
    Clock now_;
};

// One line of the friends' server card: its text, size in pixels, most lines and colour.
struct ServerLine {
    QString text;
    int size = 13;
    int lines = 2;
    QColor colour;

    bool operator==(const ServerLine&) const = default;
};

// The friends' server card's lines, as the card's rule made them.
class ServerLineListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the launcher makes its own lists")

public:
    enum Role { Text = Qt::UserRole + 1, Size, Lines, Colour };

    explicit ServerLineListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Takes the card's lines, rebuilding the rows only when they differ.
    void show(const std::vector<ServerLine>& lines);

private:
    std::vector<ServerLine> lines_;
};

}  // namespace tessovar::app::launcher
