#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/src/widgets/palette.hpp"
#include "core/home.hpp"
#include "core/settings.hpp"
#include "core/status/server_status.hpp"
#include "library/library.hpp"
#include "library/records.hpp"
#include "library/worlds.hpp"
#include "update/download.hpp"
#include "update/manifest.hpp"

// The launcher's state as plain data: what the screen is drawn from and what keys, clicks and
// job results change. The Qt model owns one of these and only touches it on the UI thread.
namespace tessovar::app::launcher {

// The update line: a check is running...
struct Checking {
    bool operator==(const Checking&) const = default;
};

// ...the last outcome in words (empty: nothing to report)...
struct Status {
    std::string text;

    bool operator==(const Status&) const = default;
};

// ...the last check offers a game version or a launcher build...
struct Available {
    update::UpdateCheck check;

    bool operator==(const Available&) const = default;
};

// What a running download shares with the screen: the byte counters the job writes and the
// flag it raises when its result is on the way. Atomics only; nothing here is locked.
struct DownloadShare {
    update::Progress progress;
    std::atomic<bool> finished{false};
};

// ...or a download runs.
struct Downloading {
    std::string label;
    std::shared_ptr<DownloadShare> share;

    bool operator==(const Downloading&) const = default;
};

using UpdateState = std::variant<Checking, Status, Available, Downloading>;

// The update-server dialog: closed, the warning, or the address editor with an optional error
// shown under its field.
struct Closed {
    bool operator==(const Closed&) const = default;
};
struct Warning {
    bool operator==(const Warning&) const = default;
};
struct Editing {
    std::optional<std::string> error;

    bool operator==(const Editing&) const = default;
};

using FeedDialog = std::variant<Closed, Warning, Editing>;

// The one line of feedback over the screen; a new notice always replaces the old one.
struct Notice {
    std::string text;
    widgets::Colour colour;

    bool operator==(const Notice&) const = default;
};

inline constexpr widgets::Colour kSuccessColour = widgets::palette::kSuccess;
inline constexpr widgets::Colour kErrorColour = widgets::palette::kError;
inline constexpr widgets::Colour kAttentionColour = widgets::palette::kAttention;

struct LauncherState {
    std::filesystem::path root;
    std::vector<library::Version> versions;  // newest first
    std::vector<library::World> worlds;      // newest first
    core::Settings settings;
    std::filesystem::path exe_path;  // empty when the system cannot tell
    std::optional<core::InstallOffer> offer;
    bool installing = false;
    std::optional<library::Library> library;
    std::optional<std::string> relaunch_version;
    // Why the launcher build of the last download was not swapped in while its game build was
    // installed: said on the status line, beside the installation's notice, until the next
    // download.
    std::optional<std::string> launcher_failure;
    std::optional<std::string> pending_feed;
    UpdateState update = Status{};
    core::status::ServerState server_state = core::status::Asking{};
    FeedDialog dialog = Closed{};
    std::optional<Notice> notice;
    std::size_t selected_index = 0;
    std::uint64_t launch_count = 0;
    std::uint64_t check_generation = 0;
    bool just_installed = false;
    bool menu_open = false;
    bool launching = false;

    // The selected version, when the index names one.
    const library::Version* selected() const {
        return selected_index < versions.size() ? &versions[selected_index] : nullptr;
    }
    bool downloading() const { return std::holds_alternative<Downloading>(update); }
    bool dialog_open() const { return !std::holds_alternative<Closed>(dialog); }
    // The check offers a game version that must be taken before anything can be played.
    bool update_required() const {
        const auto* available = std::get_if<Available>(&update);
        return available != nullptr && available->check.version_available &&
               available->check.update_required;
    }
    void show_error(std::string text) { notice = Notice{std::move(text), kErrorColour}; }
};

}  // namespace tessovar::app::launcher
