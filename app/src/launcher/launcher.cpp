/*
 * Serves as the launcher screen's model, keeping a LauncherState that clicks and keys change on
 * the UI thread. Every change ends in notify(), which rebuilds each screen region from the state
 * and signals only the regions that differ. Slow work (opening the library, reading versions or
 * worlds) runs through run_job on pool_, and its handler is applied back on the UI thread.
 * readings_ goes up before an opening or reading job and down in its handler. Worlds readings
 * carry a number from the shared clock, so a reading older than the one shown is dropped.
 */
#include "app/src/launcher/launcher.hpp"

#include <QKeyEvent>
#include <QQmlEngine>

#include <fmt/format.h>

#include "app/src/field/keystroke.hpp"
#include "app/src/launcher/job.hpp"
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
// Jobs mostly wait on the network or the disk: enough threads that a slow check or server
// never holds a launch back.
constexpr int kJobThreads = 8;

// The screen's dialog kinds follow the alternatives of FeedDialog.
static_assert(std::is_same_v<std::variant_alternative_t<0, FeedDialog>, Closed> &&
              std::is_same_v<std::variant_alternative_t<1, FeedDialog>, Warning> &&
              std::is_same_v<std::variant_alternative_t<2, FeedDialog>, Editing>);

}  // namespace

Launcher::Launcher(const core::Home& home, bool just_installed, Surroundings surroundings,
                   QObject* parent)
    : QObject(parent), surroundings_(std::move(surroundings)), worlds_(surroundings_.now) {
    // The screen's root takes the keys from the start (it asks for focus when it is made).
    pool_.setMaxThreadCount(kJobThreads);
    core::LoadedSettings loaded = core::load_settings(home.root);
    // A build moved aside means this start follows a self-update, not an installation. Without
    // a library (the install offer) no swap can be running against one.
    bool after_self_update =
        home.offer ? update::remove_leftover_launcher(surroundings_.exe_path)
                   : update::remove_leftover_launcher_in_turn(home.root, surroundings_.exe_path);
    state_.root = home.root;
    state_.settings = loaded.settings;
    state_.exe_path = surroundings_.exe_path;
    state_.offer = home.offer;
    // A start that follows a self-update does not also show the installation hint, even when
    // just_installed is passed.
    state_.just_installed = just_installed && !after_self_update;
    if (state_.just_installed) {
        state_.notice = Notice{std::string(kInstalledHint), kSuccessColour};
    }
    if (loaded.warning) {
        state_.show_error(loaded.warning->message());
    }
    ticker_.setInterval(kTickerPeriod);
    connect(&ticker_, &QTimer::timeout, this, &Launcher::tick);
    connect(&saves_watch_, &SavesWatch::changed, this, &Launcher::refreshWorlds);
    // While the install offer stands, no library is opened; skipInstall later does the same
    // reload.
    if (!state_.offer) {
        reload();
    }
    // The shown regions start default-built, so this first pass signals every region the state
    // makes different.
    notify();
}

Launcher::~Launcher() = default;

QString Launcher::shortcuts_text() {
    return qt_text(kShortcutsLine);
}

QString Launcher::builtin_feed_line() const {
    return qt_text(builtin_feed_text());
}

QString Launcher::feed_draft() const {
    return qt_text(feed_draft_);
}

QString Launcher::builtin_feed() {
    return qt_text(core::kBuiltinFeed);
}

void Launcher::notify() {
    // The list models are refreshed before the regions; server_lines_ comes last because it reads
    // the server_ region just published.
    versions_.show(state_.versions, state_.selected_index);
    worlds_.show(state_.worlds);
    publish(library_, library_region(state_), &Launcher::libraryChanged);
    publish(play_, play_region(state_), &Launcher::playChanged);
    publish(notices_, notice_region(state_), &Launcher::noticesChanged);
    publish(progress_, progress_region(state_), &Launcher::progressChanged);
    publish(dialog_, dialog_region(state_), &Launcher::dialogChanged);
    publish(server_, server_region(state_), &Launcher::serverChanged);
    server_lines_.show(server_.lines);
}

template <class Region>
void Launcher::publish(Region& shown, Region fresh, void (Launcher::*changed)()) {
    // Only operator== is needed on a region; an unchanged region emits nothing.
    if (!(fresh == shown)) {
        shown = std::move(fresh);
        emit(this->*changed)();
    }
}

void Launcher::tick() {
    const auto* downloading = std::get_if<Downloading>(&state_.update);
    // The timer stops itself once there is no download or the job's shared flag says it finished,
    // so nothing has to stop it from outside.
    if (downloading == nullptr || downloading->share->finished.load()) {
        ticker_.stop();
        return;
    }
    // Only the progress region is recomputed on a tick, not all of notify().
    publish(progress_, progress_region(state_), &Launcher::progressChanged);
}

bool Launcher::pressKey(int key, int modifiers) {
    // The ints from the screen are rebuilt into a key event so that field::keystroke reads them
    // the same way as a real key.
    QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    auto action = action_for_key(field::keystroke(event));
    if (!action) {
        // False leaves the key to the screen.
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
            // notify runs only when the selection actually moved.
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
            dismiss(state_);
            notify();
            return;
    }
}

void Launcher::play() {
    // play_step picks from the state the single step the Play button stands for at the moment.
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
    // A negative index becomes versions.size(), one past the last row, rather than wrapping to a
    // huge size_t. With 3 versions, -1 becomes 3.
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
    // The new build comes back on the same data folder.
    auto started = core::start_launcher(state_.exe_path, folder, surroundings_.root_option);
    // When the new process cannot be started, this one stays open and shows why.
    if (!started) {
        show_error(relaunch_failure_text(started.error().message()));
        return;
    }
    surroundings_.exit();
}

void Launcher::openFeedDialog() {
    // Nothing is redrawn when open_dialog reports no change.
    if (open_dialog(state_)) {
        notify();
    }
}

void Launcher::closeFeedDialog() {
    close_dialog();
    notify();
}

void Launcher::acceptWarning() {
    // Editing is reachable only through the warning panel.
    if (!std::holds_alternative<Warning>(state_.dialog)) {
        return;
    }
    // The editor's field, which the screen declares, starts with the address in use.
    feed_draft_ = state_.settings.feed;
    state_.dialog = Editing{};
    notify();
}

void Launcher::resetFeed() {
    if (!std::holds_alternative<Editing>(state_.dialog)) {
        return;
    }
    // A fresh Editing clears any earlier validation error.
    state_.dialog = Editing{};
    feed_draft_ = std::string(core::kBuiltinFeed);
    notify();
    // The dialog region may not differ after a reset, so dialogChanged may not fire. The field is
    // therefore told its new text directly.
    emit feedFieldSet(qt_text(feed_draft_));
}

void Launcher::saveFeed(const QString& typed) {
    // The field's text is recorded first, so saving checks what was typed, as Enter does.
    typeFeed(typed);
    save_feed_edit();
}

void Launcher::typeFeed(const QString& typed) {
    // Outside the editor the draft stays as it is, which close_dialog left empty.
    if (std::holds_alternative<Editing>(state_.dialog)) {
        feed_draft_ = typed.toStdString();
    }
}

void Launcher::close() {
    surroundings_.exit();
}

void Launcher::refreshWorlds() {
    // Before the library opens there is nothing to read.
    if (!state_.library) {
        return;
    }
    run_job(
        pool_, this,
        [library = *state_.library, clock = read_clock_] { return read_worlds(library, *clock); },
        [this](WorldsReading reading) {
            apply_worlds(std::move(reading));
            notify();
        });
}

void Launcher::apply_worlds(WorldsReading reading) {
    // A read that began before the one shown saw an older saves folder.
    if (reading.number < worlds_shown_) {
        return;
    }
    worlds_shown_ = reading.number;
    state_.worlds = std::move(reading.worlds);
    // The saves watch follows the folders of the reading that was kept.
    saves_watch_.follow(reading.watched);
}

void Launcher::apply_reading(LibraryReading reading) {
    // The worlds as any reading of them; the list rule then keeps whichever stands.
    apply_worlds(std::move(reading.worlds));
    apply_version_list(state_, reading.remembered, reading.list, state_.worlds);
}

void Launcher::reload() {
    readings_ += 1;
    // The job is handed the root and the clock pointer by value, not state_.
    run_job(
        pool_, this,
        [root = state_.root, clock = read_clock_] { return open_and_read(root, *clock); },
        [this](auto result) { on_opened(std::move(result)); });
    // The server is asked alongside the library opening, not after it.
    ask_server();
}

void Launcher::on_opened(std::expected<OpenedLibrary, library::LibraryError> result) {
    // The counter drops on failure too, so reading_library() does not stay true.
    readings_ -= 1;
    if (!result) {
        // On failure state_.library stays unset, so refreshWorlds and load_versions do nothing,
        // and no update check starts.
        show_error(library_failure_text(result.error().message()));
        return;
    }
    state_.library = result->library;
    apply_reading(std::move(result->reading));
    notify();
    // The update check starts only once a library is open.
    start_update_check();
}

void Launcher::load_versions() {
    if (!state_.library) {
        return;
    }
    readings_ += 1;
    run_job(
        pool_, this,
        [library = *state_.library, clock = read_clock_] { return read_library(library, *clock); },
        [this](LibraryReading reading) {
            readings_ -= 1;
            apply_reading(std::move(reading));
            notify();
        });
}

void Launcher::save_feed_edit() {
    if (!std::holds_alternative<Editing>(state_.dialog)) {
        return;
    }
    auto valid = core::validate_feed_address(feed_draft_);
    // A rejected address keeps the editor open with the message in its error line.
    if (!valid) {
        state_.dialog = Editing{valid.error().message()};
        notify();
        return;
    }
    // The built-in address is never stored: saving it removes the override.
    std::optional<std::string> stored =
        is_builtin_feed(*valid) ? std::nullopt : std::optional<std::string>(*valid);
    // On a failed save the editor stays open, and no notice or pending feed is set.
    if (auto saved = core::save_feed(state_.settings.feed, state_.root, stored); !saved) {
        state_.dialog = Editing{saved.error().message()};
        notify();
        return;
    }
    state_.notice = Notice{feed_saved_text(*valid), kAttentionColour};
    state_.pending_feed = *valid;
    // Clearing the dialog also empties the draft.
    close_dialog();
    notify();
    // Another update check follows the saved address.
    start_update_check();
}

void Launcher::show_error(std::string text) {
    state_.show_error(std::move(text));
    notify();
}

void Launcher::close_dialog() {
    // Callers of close_dialog notify themselves.
    state_.dialog = Closed{};
    feed_draft_.clear();
}

}  // namespace tessovar::app::launcher
