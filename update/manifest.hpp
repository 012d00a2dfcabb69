#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/channel.hpp"
#include "library/records.hpp"
#include "update/error.hpp"

namespace tessovar::update {

// A launcher executable published beside a game build.
struct LauncherBuild {
    std::string version;
    library::FileRef file;

    bool operator==(const LauncherBuild&) const = default;
};

// One platform's game build.
struct Platform {
    std::string run;
    std::vector<library::FileRef> files;
    std::optional<LauncherBuild> launcher;

    bool operator==(const Platform&) const = default;
};

// The newest build of one product and channel, as an update server publishes it.
struct Manifest {
    std::string app;
    library::Channel channel = library::Channel::Stable;
    std::string version;
    std::uint64_t build = 0;
    std::optional<std::string> protocol;
    std::optional<std::string> min_version;
    std::string published;
    std::string title;
    std::string commit;
    std::vector<std::string> notes;
    std::map<std::string, Platform> platforms;  // ordered by key bytes

    bool operator==(const Manifest&) const = default;
};

// What a check found.
struct UpdateCheck {
    Manifest manifest;
    Platform platform;  // the manifest's build for this platform
    std::optional<LauncherBuild> launcher_update;
    bool version_available = false;
    bool update_required = false;

    bool operator==(const UpdateCheck&) const = default;
};

// The running launcher, as the check compares it with a published launcher build.
struct RunningLauncher {
    std::string version;
    std::filesystem::path exe;  // empty when unknown
};

// The largest file a manifest may declare (1 TiB): far above any game file, and far enough
// below 2^64 that sizes, limits and totals never wrap.
inline constexpr std::uint64_t kMaxFileSize = std::uint64_t{1} << 40;

// Reads and checks a manifest exactly as received; the error text explains the first problem.
[[nodiscard]] std::expected<Manifest, std::string> parse_manifest(std::string_view bytes);

// The manifest's JSON form (for publishing); keys in their documented order.
std::string manifest_json(const Manifest& manifest);

// Matches an accepted manifest to this launcher and the library, deciding what is offered.
[[nodiscard]] std::expected<UpdateCheck, UpdateError> assess_update(
    const Manifest& manifest, std::string_view product, library::Channel channel,
    const std::filesystem::path& library_root, const RunningLauncher& running);

// The library record a downloaded build is stored as.
library::Version version_record(const UpdateCheck& check);

// The one-line summary for the screen; empty when nothing is offered.
std::string release_line(const UpdateCheck& check);

}  // namespace tessovar::update
