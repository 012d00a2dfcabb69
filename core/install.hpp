#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/home.hpp"

namespace tessovar::core {

// Copies the running launcher into the install folder (via NAME.part and one rename) and
// creates its shortcuts. Returns the installed file.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> install_launcher(
    const InstallOffer& offer);

// Starts a launcher file with "--installed" in `working_dir`, without waiting for it; with
// "--root" and `root` too when the running launcher was given its data folder that way.
[[nodiscard]] std::expected<void, CoreError> start_launcher(
    const std::filesystem::path& file, const std::filesystem::path& working_dir,
    const std::optional<std::filesystem::path>& root = std::nullopt);

// The picture the shortcuts show.
std::string_view launcher_icon_png();

}  // namespace tessovar::core
