#include "app/src/launcher/launcher.hpp"

#include "app/src/exit.hpp"
#include "app/src/launcher/job.hpp"
#include "app/src/launcher/library_view.hpp"
#include "app/src/widgets/palette.hpp"
#include "app/src/widgets/qt_values.hpp"
#include "platform/files.hpp"

namespace tessovar::app::launcher {

namespace {
// A palette colour as the notice's colour text, "#RRGGBB".
QString colour_text(widgets::Colour colour) {
    return widgets::qt_colour(colour).name().toUpper();
}
}  // namespace

Launcher::Launcher(Home home, bool just_installed, QObject* parent)
    : QObject(parent), home_(std::move(home)) {
    if (just_installed) {
        notice_text_ = QString::fromUtf8(
            "Дальше запускайте TESSOVAR с рабочего стола или из «Пуска» — скачанный файл "
            "можно удалить.");
        notice_colour_ = colour_text(widgets::palette::kSuccess);
    }
    if (!home_.offer) {
        reload();
    }
}

QString Launcher::root_text() const {
    return QString::fromStdString(platform::path_text(home_.root));
}

QString Launcher::offer_target() const {
    return home_.offer ? QString::fromStdString(platform::path_text(home_.offer->target))
                       : QString();
}

void Launcher::close() {
    exit_after_writes();
}

void Launcher::reload() {
    run_job(
        this, [root = home_.root.string()] { return read_library(root); },
        [this](LibraryView view) {
            library_opened_ = view.opened;
            version_count_ = static_cast<int>(view.version_count);
            if (view.error) {
                notice_text_ = QString::fromStdString(*view.error);
                notice_colour_ = colour_text(widgets::palette::kError);
            } else if (view.advice && notice_text_.isEmpty()) {
                notice_text_ = QString::fromStdString(*view.advice);
                notice_colour_ = colour_text(widgets::palette::kAttention);
            }
            emit changed();
        });
}

}  // namespace tessovar::app::launcher
