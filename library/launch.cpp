#include "library/launch.hpp"

#include <thread>

#include "library/checks.hpp"
#include "library/file_ops.hpp"
#include "library/library_lock.hpp"
#include "library/versions.hpp"
#include "library/worlds.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "platform/try.hpp"

namespace tessovar::library {

namespace fs = std::filesystem;

namespace {

// Whether `version` is at least as new as anything played before (anything is, when nothing was).
bool is_newer(const Version& version, const State& state) {
    if (!state.newest_played) {
        return true;
    }
    const Played& newest = *state.newest_played;
    if (newest.id == version.id) {
        return true;
    }
    auto order = compare_versions(version.id, newest.id);
    if (order == 0) {
        return version.date > newest.date;
    }
    return order > 0;
}

}  // namespace

std::expected<LaunchReport, LibraryError> launch(const Library& library, const std::string& id) {
    const fs::path file = version_file(library.root, id);
    if (!valid_version_name(id)) {
        return std::unexpected(LibraryError::bad_name(file, id));
    }
    TESSOVAR_TRY_ASSIGN(auto version, load_version(file));
    const fs::path runtime = library.root / "runtime" / platform::utf8_path(id);
    const fs::path game = runtime / *run_path(version.run);
    if (!is_file(game)) {
        return std::unexpected(LibraryError::missing_game(game));
    }

    // The backup and the state written after the start are the library's to write: one writer
    // at a time across processes, and the lock is held until the state is written.
    TESSOVAR_TRY_ASSIGN(const LibraryLock lock, lock_library(library.root, kLibraryLockWait));
    auto loaded = load_state(library.root);
    bool state_unreadable = !loaded.has_value();
    // An unreadable state counts as nothing played.
    State state = loaded.value_or(State{});
    bool newer = is_newer(version, state);

    LaunchReport report;
    if (library.saves && (state_unreadable || !newer)) {
        TESSOVAR_TRY_ASSIGN(report.backup, backup_worlds(*library.saves, library.root / "backups",
                                                         version.id, kBackupsKept));
    }

    auto process = platform::spawn_process(game, {}, runtime);
    if (!process) {
        return std::unexpected(LibraryError::io(game, process.error()));
    }
    // The game lives on its own; this thread only reaps it when it ends.
    std::thread([child = *process] { platform::wait_process(child); }).detach();

    state.selected = version.id;
    if (newer) {
        state.newest_played = Played{version.id, version.date};
    }
    if (auto saved = save_state(library.root, state); !saved) {
        report.remember_error = saved.error();
    }
    return report;
}

}  // namespace tessovar::library
