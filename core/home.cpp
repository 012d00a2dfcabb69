/*
 * Chooses the data folder from the launcher's own path and an optional --root, and decides whether
 * to offer installing into the local data folder's TESSOVAR. folder_key gives the case-insensitive
 * text by which folders are compared.
 */
#include "core/home.hpp"

#include <algorithm>

#include "library/file_ops.hpp"
#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "platform/unicode.hpp"

namespace tessovar::core {

namespace fs = std::filesystem;

namespace {

// symlink_status means a symlink named versions does not count, and an error gives false.
bool is_real_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(fs::symlink_status(path, error));
}

}  // namespace

Home resolve_home(const fs::path& own_file, const std::optional<std::string>& root) {
    std::optional<fs::path> install;
    if (auto local = platform::local_data_dir()) {
        install = *local / "TESSOVAR";
    }
    fs::path exe_dir = own_file.parent_path();
    if (root) {
        return {platform::utf8_path(*root), std::nullopt};
    }
    if (!install) {
        return {exe_dir, std::nullopt};
    }
    // Already running from the install folder, so no offer is made.
    if (folder_key(exe_dir) == folder_key(*install)) {
        return {exe_dir, std::nullopt};
    }
    if (is_real_folder(exe_dir / "versions")) {
        return {exe_dir, std::nullopt};
    }
    // An install already exists there, so it is used rather than offered again.
    if (library::is_folder(*install / "versions") ||
        library::is_file(*install / kLauncherFileName)) {
        return {*install, std::nullopt};
    }
    return {exe_dir, InstallOffer{*install, *install / kLauncherFileName, own_file}};
}

std::string folder_key(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::canonical(path, error);
    if (error) {
        resolved = path;
    }
    std::string text = unicode::from_utf8_lossy(platform::utf8_text(resolved));
    // Backslashes and lowercase make "C:/Games/" and "c:\games" compare equal.
    std::replace(text.begin(), text.end(), '/', '\\');
    while (!text.empty() && text.back() == '\\') {
        text.pop_back();
    }
    return unicode::to_lower(text);
}

}  // namespace tessovar::core
