#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessovar::platform {

// An environment variable's value; nothing when it is not set.
std::optional<std::string> env(std::string_view name);

// The per-user roaming data folder: APPDATA when set; elsewhere than Windows, the XDG data
// folder ($XDG_DATA_HOME, or ~/.local/share) when APPDATA is not set.
std::optional<std::filesystem::path> roaming_data_dir();

// The per-user local data folder: LOCALAPPDATA when set, with the same fall-back.
std::optional<std::filesystem::path> local_data_dir();

// The XDG data folder ($XDG_DATA_HOME, or ~/.local/share) where desktops look for
// applications and icons; nothing without a home folder.
std::optional<std::filesystem::path> xdg_data_dir();

}  // namespace tessovar::platform
