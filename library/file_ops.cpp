/*
 * Filesystem helpers that report through error codes or LibraryError instead of exceptions. They
 * cover metadata tests, a sorted folder listing, and removals that treat a missing entry as done.
 */
#include "library/file_ops.hpp"

#include <algorithm>

#include "platform/files.hpp"
#include "platform/try.hpp"

namespace tessovar::library {

namespace fs = std::filesystem;

bool is_file(const fs::path& path) {
    // A status that cannot be read comes back as no file, so any failure reads as false.
    std::error_code error;
    return fs::is_regular_file(fs::status(path, error));
}

bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(fs::status(path, error));
}

bool entry_exists(const fs::path& path) {
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still exists.
    return fs::exists(fs::symlink_status(path, error));
}

std::expected<std::vector<fs::path>, LibraryError> list_dir(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    TESSOVAR_TRY(io_at(folder, error));
    std::vector<fs::path> entries;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        // Checked on every pass and again after the loop, so a failed step is reported instead of
        // returning a shortened list.
        TESSOVAR_TRY(io_at(folder, error));
        entries.push_back(it->path());
    }
    TESSOVAR_TRY(io_at(folder, error));
    // path's ordering compares component by component, each by its bytes.
    std::sort(entries.begin(), entries.end());
    return entries;
}

Done remove_tree_if_exists(const fs::path& path) {
    std::error_code error;
    // symlink_status does not follow a link, so a link to a folder fails the folder test below and
    // is refused with not_a_directory.
    auto status = fs::symlink_status(path, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        return std::unexpected(LibraryError::io(path, error));
    }
    if (!fs::exists(status)) {
        return {};
    }
    if (!fs::is_directory(status)) {
        return std::unexpected(
            LibraryError::io(path, std::make_error_code(std::errc::not_a_directory)));
    }
    // Links are removed as entries, never descended into.
    auto removed = platform::remove_tree(path);
    // An entry gone between the status check and the removal counts as removed.
    if (!removed && removed.error() != std::errc::no_such_file_or_directory) {
        return std::unexpected(LibraryError::io(path, removed.error()));
    }
    return {};
}

Done remove_file_if_exists(const fs::path& path) {
    auto removed = platform::remove_file(path);
    if (!removed && removed.error() != std::errc::no_such_file_or_directory) {
        return std::unexpected(LibraryError::io(path, removed.error()));
    }
    return {};
}

}  // namespace tessovar::library
