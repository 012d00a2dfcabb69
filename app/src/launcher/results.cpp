/*
 * Decides what reading the library and each background job's result do to the LauncherState: the
 * notice, the update line, the selection and the flags. None of these functions touches the disk
 * or starts anything. Setting a notice always replaces the one before, and errors go through
 * show_error. A check result is applied only while its generation is still current, and a pending
 * update-server address is read and cleared exactly once, by whichever of the check functions runs
 * first.
 */
#include "app/src/launcher/results.hpp"

#include <fmt/format.h>

#include "app/src/launcher/texts.hpp"
#include "platform/files.hpp"

namespace tessovar::app::launcher {

namespace {

using Kind = update::UpdateError::Kind;

}  // namespace

void apply_version_list(LauncherState& state, const std::optional<std::string>& remembered,
                        const std::expected<library::VersionList, library::LibraryError>& list,
                        std::vector<library::World> worlds) {
    // A list that was read can still carry per-file errors. Only the first error's message is
    // shown, followed by a count of the rest: three errors show the first message and 2 more. If
    // the list could not be read at all, the versions stay as they were.
    if (list) {
        state.versions = list->versions;
        if (!list->errors.empty()) {
            std::string more = list->errors.size() == 1
                                   ? std::string()
                                   : fmt::format(" и ещё {}", list->errors.size() - 1);
            state.show_error(
                fmt::format("Не прочитан файл версии: {}{}", list->errors.front().message(), more));
        }
    } else {
        state.show_error(fmt::format("Список версий не прочитан: {}", list.error().message()));
    }
    // The selection falls back to the first, newest version and moves to the remembered id when
    // that id is in the list. On an empty list it stays 0, where selected() yields null.
    state.selected_index = 0;
    if (remembered) {
        for (std::size_t i = 0; i < state.versions.size(); ++i) {
            if (state.versions[i].id == *remembered) {
                state.selected_index = i;
                break;
            }
        }
    }
    state.worlds = std::move(worlds);
    // The empty-library advice appears only when no other notice is set, so a read error set just
    // above stays visible.
    if (state.versions.empty() && !state.notice) {
        state.notice = Notice{empty_library_notice(state.root), kAttentionColour};
    }
}

void apply_check_not_started(LauncherState& state, const std::optional<std::string>& keys_error) {
    if (keys_error) {
        state.update = Status{fmt::format("Обновления выключены: {}", *keys_error)};
    }
    // std::exchange both reads and clears the pending address, so the message about the saved
    // server is shown once and never waits for a check.
    if (auto address = std::exchange(state.pending_feed, std::nullopt)) {
        state.notice =
            Notice{fmt::format("Сервер обновлений сохранён: {}. Проверки не будет: {}", *address,
                               keys_error ? "обновления выключены" : "папка лаунчера недоступна"),
                   kAttentionColour};
    }
}

CheckOutcome apply_check_result(
    LauncherState& state, std::uint64_t generation,
    const std::expected<update::UpdateCheck, update::UpdateError>& result) {
    // A result from a check that a newer one has replaced returns applied=false and leaves the
    // state untouched, including the pending address.
    if (generation != state.check_generation) {
        return {};
    }
    if (auto address = std::exchange(state.pending_feed, std::nullopt)) {
        state.notice =
            result ? Notice{fmt::format("Сервер обновлений отвечает: {}", *address), kSuccessColour}
                   : Notice{fmt::format("Сервер {} не отвечает: {}", *address,
                                        result.error().message()),
                            kErrorColour};
    }
    if (!result) {
        // Connection and HTTP-status failures and missing keys change only the update line. Every
        // other kind is treated as a rejection and also raises an error notice.
        switch (result.error().kind) {
            case Kind::Connect:
            case Kind::HttpStatus:
                state.update = Status{"Нет связи с сервером обновлений"};
                break;
            case Kind::NoKeys:
                state.update = Status{"Ключ обновлений не задан — обновления выключены"};
                break;
            default:
                state.update = Status{"Обновление отвергнуто"};
                state.show_error(
                    fmt::format("Обновление отвергнуто: {}", result.error().message()));
                break;
        }
        return {.applied = true};
    }
    // Neither a game version nor a launcher build is offered, so the update line says the version
    // is current.
    if (!result->version_available && !result->launcher_update) {
        state.update = Status{"Версия актуальна"};
        return {.applied = true};
    }
    state.update = Available{*result};
    // A download starts by itself only when a game version is offered and the library has no
    // versions yet; a launcher-only offer never starts one here.
    return {.applied = true, .start_download = result->version_available && state.versions.empty()};
}

void apply_download_result(
    LauncherState& state, const std::expected<update::InstallResult, update::UpdateError>& result) {
    if (!result) {
        state.show_error(fmt::format("Обновление не удалось: {}", result.error().message()));
        return;
    }
    // The relaunch version and the launcher failure are set only when present. This function never
    // clears them, so earlier values stay when the result carries none.
    if (result->launcher_version) {
        state.relaunch_version = result->launcher_version;
    }
    // The game's notice stays the notice; the launcher build's failure has a line of its own.
    if (result->launcher_failure) {
        state.launcher_failure = result->launcher_failure->message();
    }
    if (result->version) {
        // The hint is added only after a self-installation. just_installed is cleared after any
        // successful result, while the failure path above returns early and keeps it.
        std::string text = state.just_installed
                               ? fmt::format("Установлена {}. {}", *result->version, kInstalledHint)
                               : fmt::format("Установлена {}", *result->version);
        state.notice = Notice{std::move(text), kSuccessColour};
    } else {
        // A download that installed no game version clears the notice instead of leaving an old
        // one.
        state.notice.reset();
    }
    state.just_installed = false;
}

void apply_launch_result(
    LauncherState& state, const std::string& id,
    const std::expected<library::LaunchReport, library::LibraryError>& result) {
    // launching is cleared before either outcome, so a failed launch also ends the busy state.
    state.launching = false;
    if (!result) {
        state.show_error(fmt::format("Не запустилась: {}", result.error().message()));
        return;
    }
    // A backup path means the launched version was not newer than the one last played; the notice
    // then names the backup folder.
    std::string text = result->backup
                           ? fmt::format("Запущена {}. Она не новее сыгранной — миры в резерве: {}",
                                         id, platform::path_text(*result->backup))
                           : fmt::format("Запущена {}. Удачной ночи", id);
    // A failure to remember the choice is appended to the launch message and turns its colour from
    // success to attention.
    if (result->remember_error) {
        text += fmt::format(" Выбор не запомнился: {}", result->remember_error->message());
        state.notice = Notice{std::move(text), kAttentionColour};
    } else {
        state.notice = Notice{std::move(text), kSuccessColour};
    }
}

void apply_install_failure(LauncherState& state, const std::string& message) {
    // The offer itself stays; installing is reset only while an offer exists, so the offer can be
    // tried again.
    if (state.offer) {
        state.installing = false;
    }
    state.show_error(fmt::format("Установка не удалась: {}", message));
}

}  // namespace tessovar::app::launcher
