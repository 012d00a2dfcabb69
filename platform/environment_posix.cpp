// POSIX environment: variables and the per-user data folders.
#include <cstdlib>

#include "platform/environment.hpp"

namespace tessovar::platform {
namespace {

// A set APPDATA or LOCALAPPDATA wins even when empty, which gives an empty path; only an unset one
// falls back on the XDG data folder.
std::optional<std::filesystem::path> data_dir(std::string_view variable) {
    if (auto value = env(variable)) {
        return std::filesystem::path(*value);
    }
    return xdg_data_dir();
}

}  // namespace

std::optional<std::string> env(std::string_view name) {
    // getenv needs a terminated string, so the view is copied first, and its result is copied into
    // an owned string at once.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::filesystem::path> roaming_data_dir() {
    return data_dir("APPDATA");
}

std::optional<std::filesystem::path> local_data_dir() {
    return data_dir("LOCALAPPDATA");
}

std::optional<std::filesystem::path> xdg_data_dir() {
    // An empty XDG_DATA_HOME or HOME counts as unset; with neither, there is no folder.
    if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty()) {
        return std::filesystem::path(*xdg);
    }
    if (auto home = env("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home) / ".local" / "share";
    }
    return std::nullopt;
}

}  // namespace tessovar::platform
