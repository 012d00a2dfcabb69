#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "library/error.hpp"
#include "library/library.hpp"

namespace tessovar::library {

// What a successful start left behind.
struct LaunchReport {
    // The backup holding the worlds as they were before this start, if one was needed.
    std::optional<std::filesystem::path> backup;
    // Why launcher.json could not be updated after the game had started.
    std::optional<LibraryError> remember_error;

    bool operator==(const LaunchReport&) const = default;
};

// How many complete world backups are kept.
inline constexpr std::size_t kBackupsKept = 10;

// Starts version `id` from its runtime folder, backing the worlds up first when it is older
// than the newest version played, and remembers the selection.
[[nodiscard]] std::expected<LaunchReport, LibraryError> launch(const Library& library,
                                                               const std::string& id);

}  // namespace tessovar::library
