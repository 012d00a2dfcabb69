#pragma once

#include <expected>
#include <filesystem>
#include <vector>

#include "library/records.hpp"
#include "update/error.hpp"
#include "update/http.hpp"
#include "update/updater.hpp"

namespace tessovar::update {

struct Progress;

// Files downloading at once, and proven files being flushed and stored at once.
inline constexpr std::size_t kFilesDownloading = 16;
inline constexpr std::size_t kFilesStoring = 16;

// Fetches `files` (distinct hashes, none in the store yet) into the store of the library at
// `root`, several at once under `client`'s settings: each streamed into its own staging file,
// proven against its entry, flushed and stored. They start in the given order; when one fails,
// the later ones still running are stopped and their staging files removed, the earlier ones
// run to their end, and the failure returned is that of the earliest file that failed: the one
// a download of one file after another would have stopped at. Files stored before the end stay.
[[nodiscard]] std::expected<void, UpdateError> fetch_objects(
    const Updater& updater, const HttpClient& client, const std::filesystem::path& root,
    const std::vector<library::FileRef>& files, Progress& progress);

}  // namespace tessovar::update
