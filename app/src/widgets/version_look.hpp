#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

#include "library/records.hpp"

namespace tessovar::app::widgets {

// What a version row and the version card show of a version record, ready for QML (value type
// versionLook): its texts, the channel's picture, and at most three notes, each with its
// bullet picture at the same index.
class VersionLook {
    Q_GADGET
    QML_VALUE_TYPE(versionLook)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString number MEMBER number)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString channel MEMBER channel)
    Q_PROPERTY(QString meta MEMBER meta)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QStringList noteTexts MEMBER note_texts)
    Q_PROPERTY(QStringList noteIcons MEMBER note_icons)

public:
    QString id;
    QString number;
    QString title;
    QString channel;
    QString meta;
    QString icon;
    QStringList note_texts;
    QStringList note_icons;

    bool operator==(const VersionLook&) const = default;
};

VersionLook version_look(const library::Version& version);

}  // namespace tessovar::app::widgets
