#include "update/download.hpp"

#include <set>

#include "library/file_ops.hpp"
#include "library/install.hpp"
#include "library/library_lock.hpp"
#include "library/store.hpp"
#include "platform/try.hpp"
#include "update/body_writer.hpp"
#include "update/object_fetch.hpp"
#include "update/self_update.hpp"

namespace tessovar::update {

namespace fs = std::filesystem;
using library::FileRef;

std::expected<void, UpdateError> download_file(const HttpClient& client, const std::string& address,
                                               const FileRef& entry, const fs::path& temporary,
                                               Progress& progress) {
    auto fetched = [&]() -> std::expected<void, UpdateError> {
        BodyWriter writer(address, entry, temporary, progress);
        auto got = client.get(address, [&](std::string_view piece) { return writer.take(piece); });
        TESSOVAR_TRY(writer.prove(got));
        return writer.finish();
    }();
    if (!fetched) {
        (void)library::remove_file_if_exists(temporary);
    }
    return fetched;
}

std::expected<std::string, UpdateError> download_version(const Updater& updater,
                                                         const HttpClient& client,
                                                         const library::Library& library,
                                                         const UpdateCheck& check,
                                                         Progress& progress) {
    const fs::path& root = library.root;
    std::vector<FileRef> selected;
    std::set<std::string> chosen;
    for (const FileRef& entry : check.platform.files) {
        // An object whose length changed since it was stored is fetched again.
        if (library::has_object(root, entry.sha256, entry.size) ||
            !chosen.insert(entry.sha256).second) {
            continue;
        }
        selected.push_back(entry);
    }
    // Checked manifests keep sizes small, but a total must never wrap round to a small one.
    std::uint64_t total = 0;
    for (const FileRef& entry : selected) {
        total = entry.size > UINT64_MAX - total ? UINT64_MAX : total + entry.size;
    }
    progress.total.fetch_add(total);

    TESSOVAR_TRY(fetch_objects(updater, client, root, selected, progress));
    library::Version version = version_record(check);
    if (auto installed = library::install_version(root, version); !installed) {
        return std::unexpected(UpdateError::library_failure(installed.error()));
    }
    if (auto pruned = library::prune_objects(root); !pruned) {
        return std::unexpected(UpdateError::library_failure(pruned.error()));
    }
    return version.id;
}

std::expected<InstallResult, UpdateError> install_update(const Updater& updater,
                                                         const library::Library& library,
                                                         const UpdateCheck& check,
                                                         const std::optional<fs::path>& exe,
                                                         Progress& progress) {
    // Another process's pruning would take this one's staging files away, and this one's its.
    auto lock = library::lock_library(library.root, library::kLibraryLockWait);
    if (!lock) {
        return std::unexpected(UpdateError::library_failure(lock.error()));
    }
    InstallResult result;
    HttpClient client = download_client(updater);
    if (check.version_available) {
        TESSOVAR_TRY_ASSIGN(result.version,
                            download_version(updater, client, library, check, progress));
    }
    if (check.launcher_update) {
        TESSOVAR_TRY(download_launcher(updater, client, library, *check.launcher_update,
                                       exe.value_or(fs::path()), progress));
        result.launcher_version = check.launcher_update->version;
    }
    return result;
}

}  // namespace tessovar::update
