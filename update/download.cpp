/*
 * Brings what an update offers into the library: the version's store objects and a new launcher
 * build. install_update locks the library, lists the missing objects, clears other builds' staging
 * files, and refuses to start when the disk lacks room. It then installs the version first and the
 * launcher second. download_file and after_request form the retry loop for a single file: a
 * BodyWriter keeps the partial body on disk, each request continues from it, and Retries decides
 * whether and how long to wait. A launcher failure after a version has been installed is returned
 * beside the result instead of failing the whole update.
 */
#include "update/download.hpp"

#include <set>
#include <thread>

#include "library/file_ops.hpp"
#include "library/install.hpp"
#include "library/library_lock.hpp"
#include "library/store.hpp"
#include "platform/try.hpp"
#include "update/body_writer.hpp"
#include "update/disk_room.hpp"
#include "update/object_fetch.hpp"
#include "update/retry.hpp"
#include "update/self_update.hpp"

namespace tessovar::update {

namespace fs = std::filesystem;
using library::FileRef;

// Each object has one staged name derived from its hash, so a later run finds and continues the
// same partial file.
fs::path staged_object(const fs::path& root, std::string_view sha256) {
    return library::staging_path(root, std::string(sha256) + ".part");
}

AfterRequest after_request(BodyWriter& writer, Retries& retries, Progress& progress,
                           const std::expected<void, HttpFailure>& fetched, bool crowded) {
    BodyWriter::Ended ended = writer.end(fetched);
    // A failure that may pass, when the writer already holds the whole body (for example, a
    // connection that broke after the last byte), is judged again as a success.
    if (ended.passing && writer.received_whole()) {
        ended = writer.end({});
    }
    // A successful end returns neither a wait nor a failure, so the caller goes on to finish.
    if (ended.result) {
        return {};
    }
    if (ended.passing) {
        // No wait means the retries are used up, and the failure below is returned.
        if (auto wait = retries.after(*ended.passing, ended.progressed, crowded)) {
            progress.retries.fetch_add(1);
            // Only a positive wait publishes a time to retry at; an immediate retry leaves
            // retry_at as it was.
            if (*wait > std::chrono::milliseconds(0)) {
                progress.retry_at.store(retry_clock_ms(RetryClock::now() + *wait));
            }
            return {.wait = *wait, .failure = std::nullopt};
        }
    }
    // What a connection that kept failing brought stays for the next run.
    if (!ended.passing || !writer.set_aside()) {
        writer.discard();
    }
    return {.wait = std::nullopt, .failure = std::move(ended.result.error())};
}

std::expected<void, UpdateError> download_file(const HttpClient& client, const std::string& address,
                                               const FileRef& entry, const fs::path& temporary,
                                               const fs::path& disk, Progress& progress) {
    BodyWriter writer(address, entry, temporary, disk, progress);
    // Takes up whatever an earlier run staged for this file, so the first request may already be a
    // resumed one.
    writer.pick_up();
    Retries retries(client.options().retry);
    for (;;) {
        std::expected<void, HttpFailure> got;
        // When the staged file is already whole, no request is made. got stays a default success,
        // and after_request sends the loop straight to finish.
        if (!writer.complete()) {
            const Resume* resume = writer.resume();
            got = client.get(
                address, [&](std::string_view piece) { return writer.take(piece); }, resume,
                writer.head());
        }
        AfterRequest next = after_request(writer, retries, progress, got);
        if (next.failure) {
            return std::unexpected(std::move(*next.failure));
        }
        if (next.wait) {
            std::this_thread::sleep_for(*next.wait);
            continue;
        }
        auto finished = writer.finish();
        // A file that fails to finish is discarded, so a later attempt starts again from nothing.
        if (!finished) {
            writer.discard();
        }
        return finished;
    }
}

std::vector<FileRef> missing_files(const fs::path& root, const UpdateCheck& check) {
    std::vector<FileRef> selected;
    // With no version offered, nothing is missing.
    if (!check.version_available) {
        return selected;
    }
    std::set<std::string> chosen;
    // Two entries with the same hash are fetched once, because the set refuses the second insert.
    for (const FileRef& entry : check.platform.files) {
        // An object whose length changed since it was stored is fetched again.
        if (library::has_object(root, entry.sha256, entry.size) ||
            !chosen.insert(entry.sha256).second) {
            continue;
        }
        selected.push_back(entry);
    }
    return selected;
}

namespace {

std::uint64_t saturated_add(std::uint64_t a, std::uint64_t b) {
    // For example, with a at UINT64_MAX - 1 and b at 5, the sum stays at UINT64_MAX instead of
    // wrapping to 3.
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

// Staged files this installation will not go on from: those of other builds, left by runs
// that failed or were stopped. Clearing them keeps the staging folder from growing run after
// run, and gives their room back before it is counted.
void clear_other_staging(const fs::path& root, const std::vector<FileRef>& files,
                         const UpdateCheck& check) {
    std::set<fs::path> wanted;
    for (const FileRef& entry : files) {
        wanted.insert(staged_object(root, entry.sha256));
    }
    if (check.launcher_update) {
        wanted.insert(staged_launcher_build(root, *check.launcher_update));
    }
    std::error_code error;
    // The error_code form never throws. A missing staging folder, or the first error while reading
    // it, ends the loop with nothing more removed.
    for (fs::directory_iterator it(root / "staging", error), end; !error && it != end;
         it.increment(error)) {
        if (!wanted.contains(it->path())) {
            (void)library::remove_file_if_exists(it->path());
        }
    }
}

}  // namespace

std::expected<std::string, UpdateError> download_version(const Updater& updater,
                                                         const HttpClient& client,
                                                         const library::Library& library,
                                                         const UpdateCheck& check,
                                                         Progress& progress) {
    const fs::path& root = library.root;
    std::vector<FileRef> selected = missing_files(root, check);
    // Checked manifests keep sizes small, but a total must never wrap round to a small one.
    std::uint64_t total = 0;
    for (const FileRef& entry : selected) {
        total = saturated_add(total, entry.size);
    }
    // The total is added before fetching starts, so progress knows the full size from the first
    // byte.
    progress.total.fetch_add(total);

    TESSOVAR_TRY(fetch_objects(updater, client, root, selected, progress));
    library::Version version = version_record(check);
    if (auto installed = library::install_version(root, version); !installed) {
        return std::unexpected(UpdateError::library_failure(installed.error()));
    }
    // A launcher build still to come goes on from what an earlier run received of it.
    std::set<fs::path> keep;
    if (check.launcher_update) {
        // Pruning runs after the version is installed, and this set spares the staged launcher
        // build.
        keep.insert(staged_launcher_build(root, *check.launcher_update));
    }
    if (auto pruned = library::prune_objects(root, keep); !pruned) {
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
    const fs::path& root = library.root;
    const std::vector<FileRef> missing = missing_files(root, check);
    // Other builds' staging files are removed before space is measured, so their room counts as
    // free.
    clear_other_staging(root, missing, check);
    // Refused before the first byte when it cannot fit, rather than after the disk is full.
    std::error_code unknown;
    fs::space_info space = fs::space(root, unknown);
    // When the free space cannot be learned, the check is skipped and the install goes ahead.
    if (std::uint64_t needed = space_needed(root, missing, check, disk_facts(root));
        !unknown && needed > space.available) {
        return std::unexpected(UpdateError::no_space(root, needed, space.available));
    }
    InstallResult result;
    HttpClient client = download_client(updater);
    if (check.version_available) {
        TESSOVAR_TRY_ASSIGN(result.version,
                            download_version(updater, client, library, check, progress));
    }
    if (check.launcher_update) {
        auto swapped = download_launcher(updater, client, library, *check.launcher_update,
                                         exe.value_or(fs::path()), progress);
        // The launcher failure is returned as the error only when no version was installed in this
        // call.
        if (swapped) {
            result.launcher_version = check.launcher_update->version;
        } else if (result.version) {
            result.launcher_failure = std::move(swapped.error());
        } else {
            return std::unexpected(std::move(swapped.error()));
        }
    }
    return result;
}

}  // namespace tessovar::update
