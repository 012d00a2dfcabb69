// The launcher's background jobs: each starts from the model's state on the UI thread, works on
// copies in the background, and hands one result back to a handler on the UI thread.
#include <fmt/format.h>

#include "app/src/launcher/job.hpp"
#include "app/src/launcher/launcher.hpp"
#include "app/src/launcher/results.hpp"
#include "app/src/launcher/texts.hpp"
#include "core/install.hpp"
#include "core/status/query.hpp"
#include "library/activity_log.hpp"
#include "library/launch.hpp"
#include "library/library_lock.hpp"
#include "platform/try.hpp"
#include "update/activity.hpp"
#include "update/download.hpp"
#include "update/keys.hpp"
#include "update/product.hpp"
#include "update/updater.hpp"

namespace tessovar::app::launcher {

namespace events = library::events;

namespace {

// An updater for the current settings, trusting the given keys.
update::Updater make_updater(const core::Settings& settings, std::vector<update::PublicKey> keys,
                             const std::optional<std::filesystem::path>& ca_file) {
    // A fresh updater is built for each job from the settings of that moment. A later settings
    // change does not reach a check or download already running.
    update::Updater updater =
        update::new_updater(settings.feed, update::kProductWord, settings.channel, std::move(keys));
    updater.ca_file = ca_file;
    return updater;
}

// Remembers a freshly installed version as the selection; an unreadable state counts as
// empty, and a failure only means the choice is not remembered.
void remember_selection(const library::Library& library, const std::string& id) {
    // A missing or unreadable state file yields a default State, so only the selection is set on
    // top of defaults. The result of save_state is discarded.
    library::State state = library::load_state(library.root).value_or(library::State{});
    state.selected = id;
    (void)library::save_state(library.root, state);
}

// The check's line in the data folder's log.
void log_check(const library::ActivityLog& log, const std::string& feed,
               const std::expected<update::UpdateCheck, update::UpdateError>& result) {
    // A successful check logs its own check event. A failed one logs a generic failure under the
    // feed's check subject with the error message.
    log.write(result ? update::check_event(feed, *result)
                     : events::failed(events::check(feed), result.error().message()));
}

// What one installation run fetched, and what it put in place.
void log_download(const library::ActivityLog& log, const update::UpdateCheck& check, bool has_exe,
                  const update::Progress& progress,
                  const std::expected<update::InstallResult, update::UpdateError>& result) {
    // A failure is logged either when the install failed outright or when it succeeded but
    // reported a launcher failure. The byte and retry counters are read from the shared progress
    // after the run ends.
    std::optional<std::string> failure;
    if (!result) {
        failure = result.error().message();
    } else if (result->launcher_failure) {
        failure = result->launcher_failure->message();
    }
    log.write(events::download_done(update::download_subject(check, has_exe),
                                    progress.received.load(), progress.retries.load(), failure));
    // Installed items are logged only on success, after the download line.
    if (result) {
        update::log_installed(log, *result);
    }
}

}  // namespace

void Launcher::start_update_check() {
    if (!state_.library) {
        // While the library is still being opened, its opening starts the check.
        if (state_.pending_feed && !reading_library()) {
            apply_check_not_started(state_, std::nullopt);
            notify();
        }
        return;
    }
    // Release keys are parsed on every start. Bad keys stop the check and put their error message
    // in the state.
    auto keys = update::parse_release_keys(surroundings_.release_keys);
    if (!keys) {
        apply_check_not_started(state_, keys.error().message());
        notify();
        return;
    }
    update::Updater updater =
        make_updater(state_.settings, std::move(*keys), surroundings_.ca_file);
    state_.update = Checking{};
    // The generation goes with the job so apply_check_result can tell this result apart from one
    // of a later check. The state shows Checking before the job is queued.
    std::uint64_t generation = ++state_.check_generation;
    notify();
    // The job works only on copies of the updater, library root and exe path, and writes its log
    // from the worker thread. on_check runs on the UI thread, and only while this Launcher still
    // exists.
    run_job(
        pool_, this,
        [updater = std::move(updater), root = state_.library->root, exe = state_.exe_path] {
            auto result = update::check_for_update(updater, root,
                                                   {std::string(update::kLauncherVersion), exe});
            log_check(library::ActivityLog::in(root), updater.base, result);
            return result;
        },
        [this, generation](auto result) { on_check(generation, std::move(result)); });
}

void Launcher::on_check(std::uint64_t generation,
                        std::expected<update::UpdateCheck, update::UpdateError> result) {
    // A result that apply_check_result does not apply is dropped without a redraw. An applied one
    // may go straight on into a download.
    CheckOutcome outcome = apply_check_result(state_, generation, result);
    if (!outcome.applied) {
        return;
    }
    notify();
    if (outcome.start_download) {
        start_download();
    }
}

void Launcher::start_download() {
    // Only an Available update with an open library downloads. Bad release keys end this silently
    // and leave the state Available.
    const auto* available = std::get_if<Available>(&state_.update);
    if (available == nullptr || !state_.library) {
        return;
    }
    auto keys = update::parse_release_keys(surroundings_.release_keys);
    if (!keys) {
        return;
    }
    update::Updater updater =
        make_updater(state_.settings, std::move(*keys), surroundings_.ca_file);
    update::UpdateCheck check = available->check;
    // Both the Downloading state and the job hold the share. The worker writes progress into it
    // and sets finished, and the UI side can read both while the download runs.
    auto share = std::make_shared<DownloadShare>();
    state_.update = Downloading{download_label(check), share};
    state_.notice.reset();
    state_.launcher_failure.reset();
    notify();
    ticker_.start();
    std::optional<std::filesystem::path> exe;
    // An empty exe_path becomes no exe, which both the install and the log's download subject see.
    if (!state_.exe_path.empty()) {
        exe = state_.exe_path;
    }
    run_job(
        pool_, this,
        [updater = std::move(updater), library = *state_.library, check = std::move(check), exe,
         share, clock = read_clock_] {
            auto result = [&]() -> std::expected<update::InstallResult, update::UpdateError> {
                // Held through the selection's record too; install_update takes it again
                // freely.
                auto lock = library::lock_library(library.root, library::kLibraryLockWait);
                // When the library lock cannot be taken within kLibraryLockWait, nothing is
                // installed and the failure comes back as a library error.
                if (!lock) {
                    return std::unexpected(update::UpdateError::library_failure(lock.error()));
                }
                auto installed =
                    update::install_update(updater, library, check, exe, share->progress);
                // Only an install that produced a version id records it as the selection, and this
                // still happens under the lock.
                if (installed && installed->version) {
                    remember_selection(library, *installed->version);
                }
                return installed;
            }();
            log_download(library::ActivityLog::in(library.root), check, exe.has_value(),
                         share->progress, result);
            // finished is set after the log is written and before the library is read back.
            share->finished.store(true);
            // What the library holds now comes back with the result, read here and not on the
            // UI thread.
            return std::pair(std::move(result), read_library(library, *clock));
        },
        [this](auto done) { on_download(std::move(done.first), std::move(done.second)); });
}

void Launcher::on_download(std::expected<update::InstallResult, update::UpdateError> result,
                           LibraryReading reading) {
    // The download result is applied before the fresh library reading. A new check then runs
    // against what is now installed, and only after that is the screen redrawn.
    apply_download_result(state_, result);
    apply_reading(std::move(reading));
    start_update_check();
    notify();
}

void Launcher::start_launch() {
    const library::Version* selected = state_.selected();
    // A launch already under way refuses another, as does a missing library or selection.
    if (!state_.library || selected == nullptr || state_.launching) {
        return;
    }
    // The id is copied so the result goes to the launched version even if the selection changes in
    // the meantime.
    std::string id = selected->id;
    state_.menu_open = false;
    state_.launching = true;
    state_.launch_count += 1;
    state_.notice.reset();
    notify();
    run_job(
        pool_, this,
        [library = *state_.library, id, clock = read_clock_] {
            auto result = library::launch(library, id);
            auto log = library::ActivityLog::in(library.root);
            if (!result) {
                log.write(events::failed(events::launch(id), result.error().message()));
            } else {
                log.write(events::launched(id, *result));
                if (result->remember_error) {
                    log.write(events::launch_not_remembered(id, result->remember_error->message()));
                }
            }
            // The launch may have backed the worlds up: they are read again here.
            return std::pair(std::move(result), read_worlds(library, *clock));
        },
        [this, id](auto done) { on_launch(id, std::move(done.first), std::move(done.second)); });
}

void Launcher::on_launch(const std::string& id,
                         std::expected<library::LaunchReport, library::LibraryError> result,
                         WorldsReading worlds) {
    // The result is applied to the version that was launched, then the worlds that were read back
    // after the launch.
    apply_launch_result(state_, id, result);
    apply_worlds(std::move(worlds));
    notify();
}

void Launcher::start_install() {
    // The installing flag keeps a second install from starting while one runs. The offer is copied
    // into the job.
    if (state_.installing || !state_.offer) {
        return;
    }
    state_.installing = true;
    state_.notice.reset();
    notify();
    run_job(
        pool_, this,
        [offer = *state_.offer]() -> std::expected<void, core::CoreError> {
            // The log of the folder the launcher installs itself into, its data folder from
            // now on; a failure before that folder exists is not written anywhere.
            auto log = library::ActivityLog::in(offer.dir);
            auto result = [&]() -> std::expected<void, core::CoreError> {
                // A failed install returns early, skipping both the installed event and the start.
                // A failure in either step is logged once below.
                TESSOVAR_TRY_ASSIGN(auto installed, core::install_launcher(offer));
                log.write(events::launcher_installed(installed));
                return core::start_launcher(installed, offer.dir);
            }();
            if (!result) {
                log.write(events::failed(events::kLauncherInstall, result.error().message()));
            }
            return result;
        },
        [this](auto result) { on_install(std::move(result)); });
}

void Launcher::on_install(std::expected<void, core::CoreError> result) {
    // On success this launcher exits instead of redrawing. On failure only the error message goes
    // into the state.
    if (result) {
        // The installed launcher is running: this copy's work is done.
        surroundings_.exit();
        return;
    }
    apply_install_failure(state_, result.error().message());
    notify();
}

void Launcher::ask_server() {
    // The state shows Asking before the query is queued. The server address is copied, so a later
    // settings change does not reach a running query.
    state_.server_state = core::status::Asking{};
    notify();
    run_job(
        pool_, this,
        [address = state_.settings.server] { return core::status::query_server_status(address); },
        [this](auto result) { on_server(std::move(result)); });
}

void Launcher::on_server(std::expected<core::status::ServerStatus, core::CoreError> result) {
    // Success keeps the whole status, while failure keeps only the error's message.
    if (result) {
        state_.server_state = core::status::Ready{std::move(*result)};
    } else {
        state_.server_state = core::status::Failed{result.error().message()};
    }
    notify();
}

}  // namespace tessovar::app::launcher
