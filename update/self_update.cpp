#include "update/self_update.hpp"

#include "library/file_ops.hpp"
#include "library/library_lock.hpp"
#include "library/store.hpp"
#include "library/write_guard.hpp"
#include "platform/files.hpp"
#include "platform/try.hpp"
#include "update/download.hpp"
#include "update/product.hpp"

namespace tessovar::update {

namespace fs = std::filesystem;

fs::path old_launcher_path(const fs::path& exe) {
    // path::stem and path::extension follow the same rule: a leading dot is no extension.
    fs::path name = exe.stem();
    name += ".old";
    name += exe.extension();
    return exe.parent_path() / name;
}

fs::path staged_launcher_build(const fs::path& root, const LauncherBuild& build) {
    return library::staging_path(root, "launcher-" + build.file.sha256 + ".part");
}

std::expected<void, UpdateError> download_launcher(const Updater& updater, const HttpClient& client,
                                                   const library::Library& library,
                                                   const LauncherBuild& build, const fs::path& exe,
                                                   Progress& progress) {
    // Without the running launcher's own file a new build would have nothing to replace; the
    // offer would come back after every check, so it is an error, not a quiet success.
    if (exe.empty()) {
        return std::unexpected(UpdateError{.kind = UpdateError::Kind::Io,
                                           .path = std::string(kLauncherFileName),
                                           .detail = "не найден файл запущенного лаунчера"});
    }
    fs::path temporary = staged_launcher_build(library.root, build);
    progress.total.fetch_add(build.file.size);
    TESSOVAR_TRY(download_file(client, updater.file_address(build.file.sha256), build.file,
                               temporary, library.root, progress));
    return swap_launcher_executable(exe, temporary);
}

fs::path staged_launcher_path(const fs::path& exe) {
    fs::path name = exe.filename();
    name += ".part";
    return exe.parent_path() / name;
}

namespace {

// The new build, whole and flushed, under a temporary name beside the launcher, with the
// launcher's own permissions (and execute wherever read is allowed, as a launcher needs).
std::expected<void, std::error_code> write_beside(const fs::path& exe, const fs::path& new_build,
                                                  const fs::path& temporary) {
    std::error_code error;
    fs::perms perms = fs::status(exe, error).permissions();
    if (error) {
        return std::unexpected(error);
    }
    TESSOVAR_TRY(platform::copy_file(new_build, temporary));
    fs::permissions(temporary, perms, error);
    if (error) {
        return std::unexpected(error);
    }
    TESSOVAR_TRY(platform::make_executable(temporary));
    return platform::sync_file(temporary);
}

// Puts the written build in place and keeps the old one under its old-build name. Where a
// rename may replace a running program's file, the old build is kept as a second name
// (only a courtesy: nothing needs it) and one rename swaps the builds, so the launcher's path
// never lacks a whole build. Elsewhere the running file has to be moved aside first.
std::expected<void, UpdateError> put_in_place(const fs::path& exe, const fs::path& temporary,
                                              const fs::path& old, SwapObserver observe) {
    if constexpr (platform::kRenameOverRunningProgram) {
        (void)platform::hard_link(exe, old);
        observe(SwapStep::OldKept);
        TESSOVAR_TRY(io_at(exe, platform::rename_replace(temporary, exe)));
        return {};
    }
    TESSOVAR_TRY(io_at(exe, platform::rename_replace(exe, old)));
    observe(SwapStep::OldKept);
    if (auto moved = platform::rename_replace(temporary, exe); !moved) {
        TESSOVAR_TRY(io_at(old, platform::rename_replace(old, exe)));
        return std::unexpected(UpdateError::io(exe, moved.error()));
    }
    return {};
}

void ignore_step(SwapStep) {}

}  // namespace

std::expected<bool, std::error_code> put_back_moved_aside(const fs::path& exe) {
    std::error_code error;
    const fs::path old = old_launcher_path(exe);
    if (fs::exists(fs::symlink_status(exe, error)) || !fs::exists(fs::symlink_status(old, error))) {
        return false;
    }
    TESSOVAR_TRY(platform::rename_replace(old, exe));
    return true;
}

std::expected<void, UpdateError> swap_launcher_executable(const fs::path& exe,
                                                          const fs::path& new_build,
                                                          SwapObserver observe) {
    if (observe == nullptr) {
        observe = ignore_step;
    }
    library::WriteGuard guard;
    const fs::path old = old_launcher_path(exe);
    const fs::path temporary = staged_launcher_path(exe);
    if (auto restored = put_back_moved_aside(exe); !restored) {
        return std::unexpected(UpdateError::io(old, restored.error()));
    }
    std::error_code error;
    fs::remove(old, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        return std::unexpected(UpdateError::io(old, error));
    }
    observe(SwapStep::OldRemoved);
    // A copy, not a rename: the proven file stays in staging until the swap is complete, and
    // staging may sit on another file system than the launcher.
    if (auto written = write_beside(exe, new_build, temporary); !written) {
        (void)library::remove_file_if_exists(temporary);
        return std::unexpected(UpdateError::io(exe, written.error()));
    }
    observe(SwapStep::Written);
    if (auto placed = put_in_place(exe, temporary, old, observe); !placed) {
        (void)library::remove_file_if_exists(temporary);
        return placed;
    }
    observe(SwapStep::Renamed);
    // The rename survives a power loss only once the folder's entries are on the disk.
    TESSOVAR_TRY(io_at(exe.parent_path(), platform::sync_folder(exe.parent_path())));
    observe(SwapStep::FolderSynced);
    (void)library::remove_file_if_exists(new_build);
    observe(SwapStep::Done);
    return {};
}

bool remove_leftover_launcher(const fs::path& exe) {
    if (exe.empty()) {
        return false;
    }
    std::error_code ignored;
    // A swap stopped between its two renames left the only build under the old-build name:
    // it goes back, and no swap was completed.
    if (auto restored = put_back_moved_aside(exe); !restored || *restored) {
        fs::remove(staged_launcher_path(exe), ignored);
        return false;
    }
    // Still there while the old process ends (Windows keeps a running file).
    bool moved_aside = fs::exists(fs::symlink_status(old_launcher_path(exe), ignored));
    fs::remove(old_launcher_path(exe), ignored);
    // A swap killed while writing the new build leaves it half written beside the launcher.
    fs::remove(staged_launcher_path(exe), ignored);
    return moved_aside;
}

bool remove_leftover_launcher_in_turn(const fs::path& root, const fs::path& exe) {
    if (exe.empty()) {
        return false;
    }
    // The start is on the UI thread: it never waits for a download that may hold the library
    // for minutes.
    auto turn = library::lock_library(root, std::chrono::milliseconds(0));
    if (!turn) {
        std::error_code ignored;
        return fs::exists(fs::symlink_status(old_launcher_path(exe), ignored));
    }
    return remove_leftover_launcher(exe);
}

}  // namespace tessovar::update
