#include "app/src/launcher/launcher.hpp"

#include <QKeyEvent>
#include <QQmlEngine>

#include <fmt/format.h>

#include "app/src/field/field_item.hpp"
#include "app/src/field/keystroke.hpp"
#include "app/src/launcher/results.hpp"
#include "app/src/launcher/texts.hpp"
#include "app/src/widgets/qt_values.hpp"
#include "core/defaults.hpp"
#include "core/install.hpp"
#include "core/settings.hpp"
#include "library/versions.hpp"
#include "update/self_update.hpp"

namespace tessovar::app::launcher {

namespace {

namespace fs = std::filesystem;
using widgets::qt_text;

// How often the screen is redrawn while a download runs.
constexpr std::chrono::milliseconds kTickerPeriod{120};

}  // namespace

Launcher::Launcher(const core::Home& home, bool just_installed, Surroundings surroundings,
                   QObject* parent)
    : QObject(parent), surroundings_(std::move(surroundings)), worlds_(surroundings_.now) {
    // The screen's root takes the keys from the start (it asks for focus when it is made).
    core::LoadedSettings loaded = core::load_settings(home.root);
    if (!surroundings_.exe_path.empty()) {
        update::remove_leftover_launcher(surroundings_.exe_path);
    }
    state_.root = home.root;
    state_.settings = loaded.settings;
    state_.exe_path = surroundings_.exe_path;
    state_.offer = home.offer;
    state_.just_installed = just_installed;
    if (just_installed) {
        state_.notice = Notice{std::string(kInstalledHint), kSuccessColour};
    }
    if (loaded.warning) {
        state_.show_error(*loaded.warning);
    }
    ticker_.setInterval(kTickerPeriod);
    connect(&ticker_, &QTimer::timeout, this, &Launcher::tick);
    connect(&saves_watch_, &SavesWatch::changed, this, &Launcher::refreshWorlds);
    if (!state_.offer) {
        reload();
    }
    notify();
}

Launcher::~Launcher() {
    drop_field();
}

QString Launcher::builtin_feed_line() const {
    return qt_text(fmt::format("Вшитый адрес: {}", core::kBuiltinFeed));
}

QQuickItem* Launcher::feed_field() const {
    return feed_field_.data();
}

void Launcher::notify() {
    versions_.show(state_.versions, state_.selected_index);
    worlds_.show(state_.worlds);
    publish(library_, library_region(state_), &Launcher::libraryChanged);
    publish(play_, play_region(state_), &Launcher::playChanged);
    publish(notices_, notice_region(state_), &Launcher::noticesChanged);
    publish(progress_, progress_region(state_), &Launcher::progressChanged);
    publish(dialog_, dialog_region(state_, feed_field_.data()), &Launcher::dialogChanged);
    publish(server_, server_region(state_), &Launcher::serverChanged);
}

template <class Region>
void Launcher::publish(Region& shown, Region fresh, void (Launcher::*changed)()) {
    if (!(fresh == shown)) {
        shown = std::move(fresh);
        emit(this->*changed)();
    }
}

void Launcher::tick() {
    const auto* downloading = std::get_if<Downloading>(&state_.update);
    if (downloading == nullptr || downloading->share->finished.load()) {
        ticker_.stop();
        return;
    }
    publish(progress_, progress_region(state_), &Launcher::progressChanged);
}

bool Launcher::pressKey(int key, int modifiers) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    auto action = action_for_key(field::keystroke(event));
    if (!action) {
        return false;
    }
    run(*action);
    return true;
}

void Launcher::run(Action action) {
    switch (action) {
        case Action::Play:
            play();
            return;
        case Action::Next:
            if (select_next(state_)) {
                notify();
            }
            return;
        case Action::Previous:
            if (select_previous(state_)) {
                notify();
            }
            return;
        case Action::Dismiss:
            if (dismiss(state_) == Dismissed::Dialog) {
                drop_field();
                emit focusView();
            }
            notify();
            return;
    }
}

void Launcher::play() {
    switch (play_step(state_)) {
        case PlayStep::Nothing:
            return;
        case PlayStep::SaveFeed:
            save_feed_edit();
            return;
        case PlayStep::Install:
            start_install();
            return;
        case PlayStep::Download:
            start_download();
            return;
        case PlayStep::Launch:
            start_launch();
            return;
    }
}

void Launcher::skipInstall() {
    state_.offer.reset();
    reload();
    notify();
}

void Launcher::closeNotice() {
    state_.notice.reset();
    notify();
}

void Launcher::togglePicker() {
    state_.menu_open = !state_.menu_open;
    notify();
}

void Launcher::closeMenu() {
    state_.menu_open = false;
    notify();
}

void Launcher::chooseVersion(int index) {
    choose_row(state_, index < 0 ? state_.versions.size() : static_cast<std::size_t>(index));
    notify();
}

void Launcher::askServer() {
    ask_server();
}

void Launcher::updateNow() {
    start_download();
}

void Launcher::updateLater() {
    state_.update = Status{std::string(kLaterText)};
    notify();
}

void Launcher::relaunch() {
    fs::path folder = state_.exe_path.parent_path();
    auto started = core::start_launcher(state_.exe_path, folder);
    if (!started) {
        show_error(fmt::format("Перезапуск не удался: {}", started.error()));
        return;
    }
    surroundings_.exit();
}

void Launcher::openFeedDialog() {
    if (open_dialog(state_)) {
        notify();
    }
}

void Launcher::closeFeedDialog() {
    close_dialog();
    notify();
}

void Launcher::acceptWarning() {
    if (!std::holds_alternative<Warning>(state_.dialog)) {
        return;
    }
    drop_field();
    auto* field = new field::FieldItem();
    // The model owns the field; the screen only places it in the dialog.
    field->setParent(this);
    QQmlEngine::setObjectOwnership(field, QQmlEngine::CppOwnership);
    field->set_text(qt_text(state_.settings.feed));
    field->set_placeholder(qt_text(core::kBuiltinFeed));
    field->forceActiveFocus();
    feed_field_ = field;
    state_.dialog = Editing{};
    notify();
}

void Launcher::resetFeed() {
    if (!std::holds_alternative<Editing>(state_.dialog)) {
        return;
    }
    state_.dialog = Editing{};
    if (feed_field_) {
        feed_field_->set_text(qt_text(core::kBuiltinFeed));
    }
    notify();
}

void Launcher::saveFeed() {
    save_feed_edit();
}

void Launcher::close() {
    surroundings_.exit();
}

void Launcher::refreshWorlds() {
    if (!state_.library) {
        return;
    }
    state_.worlds = read_worlds();
    notify();
}

std::vector<library::World> Launcher::read_worlds() {
    if (!state_.library || !state_.library->saves) {
        return {};
    }
    const fs::path& saves = *state_.library->saves;
    std::vector<library::World> worlds = library::list_worlds(saves);
    std::vector<fs::path> folders;
    for (const library::World& world : worlds) {
        folders.push_back(saves / world.name);
    }
    saves_watch_.follow(saves, folders);
    return worlds;
}

void Launcher::reload() {
    auto opened = library::Library::open(state_.root.string());
    if (!opened) {
        show_error(fmt::format("Папка лаунчера недоступна: {}", opened.error().message()));
    } else {
        state_.library = *opened;
        load_versions();
        start_update_check();
    }
    ask_server();
}

void Launcher::load_versions() {
    if (!state_.library) {
        return;
    }
    const library::Library& library = *state_.library;
    auto remembered = library::load_state(library.root);
    std::optional<std::string> selected = remembered ? remembered->selected : std::nullopt;
    apply_version_list(state_, selected, library::list_versions(library.root), read_worlds());
    notify();
}

void Launcher::save_feed_edit() {
    if (!std::holds_alternative<Editing>(state_.dialog)) {
        return;
    }
    std::string typed = feed_field_ ? feed_field_->text().toStdString() : std::string();
    auto valid = core::validate_feed_address(typed);
    if (!valid) {
        state_.dialog = Editing{valid.error()};
        notify();
        return;
    }
    // The built-in address is never stored: saving it removes the override.
    std::optional<std::string> stored =
        is_builtin_feed(*valid) ? std::nullopt : std::optional<std::string>(*valid);
    if (auto saved = core::save_feed(state_.settings.feed, state_.root, stored); !saved) {
        state_.dialog = Editing{saved.error()};
        notify();
        return;
    }
    state_.notice =
        Notice{fmt::format("Сервер обновлений сохранён, спрашиваю {}…", *valid), kAttentionColour};
    state_.pending_feed = *valid;
    close_dialog();
    notify();
    start_update_check();
}

void Launcher::show_error(std::string text) {
    state_.show_error(std::move(text));
    notify();
}

void Launcher::close_dialog() {
    state_.dialog = Closed{};
    drop_field();
    emit focusView();
}

void Launcher::drop_field() {
    if (feed_field_) {
        feed_field_->setParentItem(nullptr);
        feed_field_->deleteLater();
        feed_field_.clear();
    }
}

}  // namespace tessovar::app::launcher
