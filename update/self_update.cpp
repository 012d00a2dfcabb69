#include "update/self_update.hpp"

#include "library/file_ops.hpp"
#include "library/store.hpp"
#include "library/write_guard.hpp"
#include "platform/files.hpp"
#include "update/download.hpp"

namespace tessovar::update {

namespace fs = std::filesystem;

fs::path old_launcher_path(const fs::path& exe) {
    // path::stem and path::extension follow the same rule: a leading dot is no extension.
    fs::path name = exe.stem();
    name += ".old";
    name += exe.extension();
    return exe.parent_path() / name;
}

std::expected<void, UpdateError> download_launcher(const Updater& updater, const HttpClient& client,
                                                   const library::Library& library,
                                                   const LauncherBuild& build, const fs::path& exe,
                                                   Progress& progress) {
    fs::path temporary =
        library::staging_path(library.root, "launcher-" + build.file.sha256 + ".part");
    progress.total.fetch_add(build.file.size);
    if (auto fetched = download_file(client, updater.file_address(build.file.sha256), build.file,
                                     temporary, progress);
        !fetched) {
        return std::unexpected(fetched.error());
    }
    return swap_launcher_executable(exe, temporary);
}

std::expected<void, UpdateError> swap_launcher_executable(const fs::path& exe,
                                                          const fs::path& new_build) {
    library::WriteGuard guard;
    const fs::path old = old_launcher_path(exe);
    std::error_code error;
    fs::remove(old, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        return std::unexpected(UpdateError::io(old, error));
    }
    if (auto moved = platform::rename_replace(exe, old); !moved) {
        return std::unexpected(UpdateError::io(exe, moved.error()));
    }
    // A copy, not a rename: the proven file stays in staging until the copy is complete.
    // Downloads arrive without an execute bit; the launcher needs one to start again.
    auto copied = platform::copy_file(new_build, exe);
    if (copied) {
        copied = platform::make_executable(exe);
    }
    if (copied) {
        copied = platform::sync_file(exe);
    }
    if (!copied) {
        (void)library::remove_file_if_exists(exe);
        if (auto back = platform::rename_replace(old, exe); !back) {
            return std::unexpected(UpdateError::io(old, back.error()));
        }
        return std::unexpected(UpdateError::io(exe, copied.error()));
    }
    (void)library::remove_file_if_exists(new_build);
    return {};
}

void remove_leftover_launcher(const fs::path& exe) {
    if (exe.empty()) {
        return;
    }
    std::error_code ignored;
    fs::remove(old_launcher_path(exe), ignored);
}

}  // namespace tessovar::update
