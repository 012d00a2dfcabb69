/*
 * Three Qt list models give QML the rows of the launcher's version menu, its recent-worlds card
 * and the friends' server card. Each model keeps a copy of the rows it last showed, and its show()
 * compares new input against that copy. A different list resets the whole model; an equal list
 * emits only the narrow dataChanged the change needs, or nothing at all. data() answers the custom
 * roles that roleNames() names to QML and returns an empty QVariant for an invalid or out-of-range
 * index. rowCount() is zero under any valid parent, which keeps every list flat.
 */
#include "app/src/launcher/list_models.hpp"

#include <algorithm>

#include "app/src/launcher/texts.hpp"
#include "app/src/widgets/qt_values.hpp"
#include "app/src/widgets/version_look.hpp"

namespace tessovar::app::launcher {

namespace {
// Caps the worlds card: show() copies at most this many leading entries, so the card shows the
// newest three when the caller passes them newest first.
constexpr std::size_t kShownWorlds = 3;
}  // namespace

VersionListModel::VersionListModel(QObject* parent) : QAbstractListModel(parent) {}

int VersionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(versions_.size());
}

QVariant VersionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= versions_.size()) {
        return {};
    }
    auto row = static_cast<std::size_t>(index.row());
    switch (role) {
        case Look:
            return QVariant::fromValue(widgets::version_look(versions_[row]));
        case Trailing:
            // Only the selected row carries the trailing word; every other row gets an empty
            // string, so QML can bind the text without testing Selected.
            return row == selected_ ? QStringLiteral("выбрана") : QString();
        case Selected:
            return row == selected_;
        default:
            return {};
    }
}

QHash<int, QByteArray> VersionListModel::roleNames() const {
    return {{Look, "look"}, {Trailing, "trailing"}, {Selected, "selected"}};
}

// A changed list is swapped in together with its selection inside one reset, so no separate
// selection signal is needed. An equal list with an equal selection emits nothing. Otherwise only
// the old and new selected rows are refreshed: moving the selection from 0 to 2 emits dataChanged
// for row 0 and for row 2, limited to the Trailing and Selected roles.
void VersionListModel::show(const std::vector<library::Version>& versions, std::size_t selected) {
    if (versions != versions_) {
        beginResetModel();
        versions_ = versions;
        selected_ = selected;
        endResetModel();
        return;
    }
    if (selected == selected_) {
        return;
    }
    std::size_t before = std::exchange(selected_, selected);
    for (std::size_t row : {before, selected}) {
        // Skips a row index past the end of the list, for example a selection of 0 on an empty
        // list, so index() is never asked for a row that does not exist.
        if (row < versions_.size()) {
            QModelIndex changed = index(static_cast<int>(row));
            emit dataChanged(changed, changed, {Trailing, Selected});
        }
    }
}

WorldListModel::WorldListModel(Clock now, QObject* parent)
    : QAbstractListModel(parent), now_(std::move(now)) {}

int WorldListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(worlds_.size());
}

QVariant WorldListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= worlds_.size()) {
        return {};
    }
    const library::World& world = worlds_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Name:
            return widgets::qt_line(world.name);
        case Trailing:
            // The age is computed from the injected clock each time it is read, so a dataChanged
            // on Trailing alone is enough to refresh it without rebuilding the rows.
            return widgets::qt_text(relative_time(world.modified, now_()));
        default:
            return {};
    }
}

QHash<int, QByteArray> WorldListModel::roleNames() const {
    return {{Name, "name"}, {Trailing, "trailing"}};
}

void WorldListModel::show(const std::vector<library::World>& worlds) {
    // std::min keeps the copied range inside `worlds`: two worlds give two rows, and five give the
    // first three.
    std::vector<library::World> shown(worlds.begin(),
                                      worlds.begin() + std::min(worlds.size(), kShownWorlds));
    if (shown == worlds_) {
        // Only the ages can have moved on.
        if (!worlds_.empty()) {
            // Asks QML to re-read Trailing on every row so the ages move on. The emptiness check
            // matters because an empty list would make the range end at index(-1), which is
            // invalid.
            emit dataChanged(index(0), index(rowCount() - 1), {Trailing});
        }
        return;
    }
    beginResetModel();
    worlds_ = std::move(shown);
    endResetModel();
}

ServerLineListModel::ServerLineListModel(QObject* parent) : QAbstractListModel(parent) {}

int ServerLineListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant ServerLineListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= lines_.size()) {
        return {};
    }
    const ServerLine& line = lines_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Text:
            return line.text;
        case Size:
            return line.size;
        case Lines:
            return line.lines;
        case Colour:
            return line.colour;
        default:
            return {};
    }
}

QHash<int, QByteArray> ServerLineListModel::roleNames() const {
    return {{Text, "text"}, {Size, "size"}, {Lines, "lines"}, {Colour, "colour"}};
}

// Equality uses ServerLine's defaulted ==, so a change in any of text, size, lines or colour
// rebuilds the rows.
void ServerLineListModel::show(const std::vector<ServerLine>& lines) {
    if (lines == lines_) {
        return;
    }
    beginResetModel();
    lines_ = lines;
    endResetModel();
}

}  // namespace tessovar::app::launcher
