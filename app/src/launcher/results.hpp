#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/src/launcher/state.hpp"
#include "library/error.hpp"
#include "library/launch.hpp"
#include "library/versions.hpp"
#include "update/error.hpp"

// What reading the library and each job's result do to the state: which notice appears, how
// the update line moves on. The model reads the disk and runs the jobs; these only decide.
namespace tessovar::app::launcher {

// A fresh reading of the library: the id launcher.json remembers (nothing when unreadable),
// the version list and the worlds.
void apply_version_list(LauncherState& state, const std::optional<std::string>& remembered,
                        const std::expected<library::VersionList, library::LibraryError>& list,
                        std::vector<library::World> worlds);

// No check could start: the library is not open, or the built-in keys are unusable (their
// error). The update line says why, and a just-saved address is told the same instead of
// waiting for an answer that never comes.
void apply_check_not_started(LauncherState& state, const std::optional<std::string>& keys_error);

struct CheckOutcome {
    bool applied = false;         // false: a newer check has started since, nothing changed
    bool start_download = false;  // a fresh library fetches the offered game by itself
};

CheckOutcome apply_check_result(
    LauncherState& state, std::uint64_t generation,
    const std::expected<update::UpdateCheck, update::UpdateError>& result);

// The download's notice, restart offer, and the failure of a launcher build that followed an
// installed game build. The caller then re-reads the library and checks again, which moves the
// update line out of Downloading.
void apply_download_result(LauncherState& state,
                           const std::expected<update::InstallResult, update::UpdateError>& result);

// The launch's notice; the caller re-reads the worlds, which a backup may have touched.
void apply_launch_result(LauncherState& state, const std::string& id,
                         const std::expected<library::LaunchReport, library::LibraryError>& result);

// A failed self-installation: the offer stays, ready to be tried again.
void apply_install_failure(LauncherState& state, const std::string& message);

}  // namespace tessovar::app::launcher
