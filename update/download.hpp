#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "library/library.hpp"
#include "library/records.hpp"
#include "update/error.hpp"
#include "update/http.hpp"
#include "update/manifest.hpp"
#include "update/updater.hpp"

namespace tessovar::update {

// Bytes of a download, written by the installing thread and read by the screen.
struct Progress {
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};
    // Bytes that came over the network, those a restarted file threw away included.
    std::atomic<std::uint64_t> received{0};
    // Requests sent again after a transient failure.
    std::atomic<std::uint64_t> retries{0};
    // While a file waits to be asked for again: the moment it will be, in milliseconds of
    // `RetryClock`; 0 once bytes flow again.
    std::atomic<std::int64_t> retry_at{0};
};

// The clock of `Progress::retry_at`.
using RetryClock = std::chrono::steady_clock;
inline std::int64_t retry_clock_ms(RetryClock::time_point at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

// What an installation put in place.
struct InstallResult {
    std::optional<std::string> version;           // the game build installed
    std::optional<std::string> launcher_version;  // the launcher build swapped in
    // Why the launcher build was not swapped in after the game build was installed: both are
    // told, each on its own.
    std::optional<UpdateError> launcher_failure;

    bool operator==(const InstallResult&) const = default;
};

// Fetches and installs what the check offers: the game build, then the launcher build (only
// when the running launcher's file is known), both over one download client. A failure of the
// game build ends the installation. A failure of the launcher build is the installation's
// failure only when no game build was installed before it; otherwise the game stays installed
// and the failure comes in the result's `launcher_failure`.
[[nodiscard]] std::expected<InstallResult, UpdateError> install_update(
    const Updater& updater, const library::Library& library, const UpdateCheck& check,
    const std::optional<std::filesystem::path>& exe, Progress& progress);

// The entries of `check`'s build that the store lacks, each hash once, in manifest order.
std::vector<library::FileRef> missing_files(const std::filesystem::path& root,
                                            const UpdateCheck& check);

// Fetches the files the store lacks with `client`'s settings, several at once, proves and
// stores each one, then installs the version. A failure is that of the earliest file in the
// manifest that failed, whatever order the transfers ended in.
[[nodiscard]] std::expected<std::string, UpdateError> download_version(
    const Updater& updater, const HttpClient& client, const library::Library& library,
    const UpdateCheck& check, Progress& progress);

// Fetches one file into `temporary` over `client`'s own connection, proving its length and
// SHA-256 while it streams, asking again under the client's policy after a failure that may
// pass (for the rest only where the server allows) and going on from what an earlier run left
// in `temporary`. After a failure that asking again did not cure the part received stays for
// the next run; after any other failure the temporary file is gone. A full disk is named by
// `disk`.
[[nodiscard]] std::expected<void, UpdateError> download_file(
    const HttpClient& client, const std::string& address, const library::FileRef& entry,
    const std::filesystem::path& temporary, const std::filesystem::path& disk, Progress& progress);

class BodyWriter;
class Retries;

// Where the file of `sha256` is received in the library at `root`: staging/SHA256.part.
std::filesystem::path staged_object(const std::filesystem::path& root, std::string_view sha256);

// What one file's request came to, for the one fetching it: its body proven (neither field
// set), a wait before it is asked for again (marked in `progress`), or its final failure, after
// which the part received is set aside for the next run when asking again might have cured it,
// and removed otherwise. `crowded` is passed on to Retries::after.
struct AfterRequest {
    std::optional<std::chrono::milliseconds> wait;
    std::optional<UpdateError> failure;
};
AfterRequest after_request(BodyWriter& writer, Retries& retries, Progress& progress,
                           const std::expected<void, HttpFailure>& fetched, bool crowded = false);

}  // namespace tessovar::update
