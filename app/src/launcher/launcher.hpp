#pragma once

#include <QObject>
#include <QString>

#include "app/src/home.hpp"

namespace tessovar::app::launcher {

// The window's model. For now it opens the library and reports what it found; the full
// launcher screen grows on it.
class Launcher : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString rootText READ root_text CONSTANT)
    Q_PROPERTY(bool libraryOpened READ library_opened NOTIFY changed)
    Q_PROPERTY(int versionCount READ version_count NOTIFY changed)
    Q_PROPERTY(QString noticeText READ notice_text NOTIFY changed)
    Q_PROPERTY(QString noticeColour READ notice_colour NOTIFY changed)
    Q_PROPERTY(QString offerTarget READ offer_target CONSTANT)

public:
    Launcher(Home home, bool just_installed, QObject* parent = nullptr);

    QString root_text() const;
    bool library_opened() const { return library_opened_; }
    int version_count() const { return version_count_; }
    QString notice_text() const { return notice_text_; }
    QString notice_colour() const { return notice_colour_; }
    QString offer_target() const;

    // The title bar's close control.
    Q_INVOKABLE void close();

signals:
    void changed();

private:
    void reload();

    Home home_;
    bool library_opened_ = false;
    int version_count_ = 0;
    QString notice_text_;
    QString notice_colour_;
};

}  // namespace tessovar::app::launcher
