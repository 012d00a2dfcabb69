#include "library/install.hpp"

#include <algorithm>
#include <set>

#include "library/checks.hpp"
#include "library/file_ops.hpp"
#include "library/json_io.hpp"
#include "library/library.hpp"
#include "library/object_mode.hpp"
#include "library/store.hpp"
#include "library/versions.hpp"
#include "library/write_guard.hpp"
#include "platform/files.hpp"
#include "platform/try.hpp"
#include "platform/unicode.hpp"

namespace tessovar::library {

namespace fs = std::filesystem;

namespace {

Done sync_folder(const fs::path& folder) {
    TESSOVAR_TRY(io_at(folder, platform::sync_folder(folder)));
    return {};
}

// The object must still be what the record names: a regular file (a link in the store is
// nobody's object) of the recorded length. One stored before objects were sealed gets its
// mode now, the first time a version uses it.
Done check_object(const FileRef& entry, const fs::path& object) {
    std::error_code error;
    auto status = fs::symlink_status(object, error);
    if (error || !fs::is_regular_file(status)) {
        return std::unexpected(LibraryError::missing_object(entry.sha256));
    }
    auto size = fs::file_size(object, error);
    if (error || size != entry.size) {
        return std::unexpected(LibraryError::missing_object(entry.sha256));
    }
    if (!is_read_only(status.permissions())) {
        return seal_object(object);
    }
    return {};
}

// A hard link costs nothing; a copy is the fallback where links are impossible. Both create
// the runtime file afresh: a name that is taken already means two entries of the record land
// on one file, and writing over it would write into the object behind it.
Done link_or_copy(const fs::path& record, const FileRef& entry, const fs::path& object,
                  const fs::path& target) {
    auto linked = platform::hard_link(object, target);
    if (linked) {
        return {};
    }
    if (linked.error() == std::errc::file_exists) {
        return std::unexpected(LibraryError::bad_file(record, entry.path));
    }
    auto copied = platform::copy_new_file(object, target);
    if (!copied && copied.error() == std::errc::file_exists) {
        return std::unexpected(LibraryError::bad_file(record, entry.path));
    }
    if (!copied) {
        return std::unexpected(LibraryError::io(object, copied.error()));
    }
    return {};
}

// Steps that fill PART: the files from the store, then the game file's checks. Gives every
// folder made, so that they can be flushed to the disk before PART goes live.
std::expected<std::set<fs::path>, LibraryError> fill_part(const fs::path& root,
                                                          const Version& version,
                                                          const fs::path& record,
                                                          const fs::path& part) {
    const fs::path run = *run_path(version.run);
    bool listed = version.files.empty();
    std::set<fs::path> folders{part};
    fs::path made;  // the last folder created; entries usually come grouped by folder
    for (const FileRef& entry : version.files) {
        auto object = object_path(root, entry.sha256);
        if (!object) {
            return std::unexpected(LibraryError::missing_object(entry.sha256));
        }
        TESSOVAR_TRY(check_object(entry, *object));
        fs::path relative = *entry_path(entry);
        listed = listed || relative == run;
        fs::path target = part / relative;
        fs::path folder = target.parent_path();
        if (folder != made) {
            std::error_code error;
            fs::create_directories(folder, error);
            TESSOVAR_TRY(io_at(folder, error));
            for (fs::path up = folder; up != part && folders.insert(up).second;
                 up = up.parent_path()) {
            }
            made = std::move(folder);
        }
        TESSOVAR_TRY(link_or_copy(record, entry, *object, target));
    }
    fs::path game = part / run;
    if (!listed || !is_file(game)) {
        return std::unexpected(LibraryError::missing_game(game));
    }
    // The run file needs execute permission even when its content does not look like a
    // program (objects that do are executable already).
    TESSOVAR_TRY(io_at(game, platform::make_executable(game)));
    return folders;
}

// Puts PART in place of LIVE. Where the system can, the two are exchanged in one step, so that
// LIVE never goes missing, and the previous files are left under PART. Elsewhere LIVE moves to
// OLD first (a kill in between leaves the version without its folder until the next install).
// Returns where the previous files went, if anywhere.
std::expected<std::optional<fs::path>, LibraryError> swap_in(const fs::path& part,
                                                             const fs::path& live,
                                                             const fs::path& old) {
    if (!entry_exists(live)) {
        TESSOVAR_TRY(io_at(live, platform::rename_replace(part, live)));
        return std::nullopt;
    }
    if (platform::exchange(part, live)) {
        return part;
    }
    TESSOVAR_TRY(io_at(old, platform::rename_replace(live, old)));
    if (auto moved = platform::rename_replace(part, live); !moved) {
        (void)platform::rename_replace(old, live);
        return std::unexpected(LibraryError::io(live, moved.error()));
    }
    return old;
}

}  // namespace

std::expected<void, LibraryError> install_version(const fs::path& root, const Version& version) {
    const fs::path record = version_file(root, version.id);
    TESSOVAR_TRY(check_version(version, record));
    const fs::path runtime = root / "runtime";
    const fs::path live = runtime / platform::utf8_path(version.id);
    const fs::path part = runtime / platform::utf8_path(version.id + ".part");
    const fs::path old = runtime / platform::utf8_path(version.id + ".old");

    TESSOVAR_TRY(remove_tree_if_exists(part));
    auto folders = fill_part(root, version, record, part);
    if (!folders) {
        (void)remove_tree_if_exists(part);
        return std::unexpected(folders.error());
    }
    // The files are links to objects already on the disk (or copies flushed as they were
    // made); what a power loss could still take is the folders' entries.
    for (const fs::path& folder : *folders) {
        if (auto synced = sync_folder(folder); !synced) {
            (void)remove_tree_if_exists(part);
            return synced;
        }
    }

    WriteGuard guard;
    TESSOVAR_TRY(remove_tree_if_exists(old));
    TESSOVAR_TRY_ASSIGN(auto previous, swap_in(part, live, old));
    TESSOVAR_TRY(sync_folder(runtime));
    TESSOVAR_TRY(write_json(record, version));
    TESSOVAR_TRY(sync_folder(record.parent_path()));
    if (previous) {
        (void)remove_tree_if_exists(*previous);
    }
    return {};
}

std::expected<std::size_t, LibraryError> prune_objects(const fs::path& root,
                                                       const std::set<fs::path>& keep) {
    TESSOVAR_TRY_ASSIGN(auto list, list_versions(root));
    if (!list.errors.empty()) {
        return 0;
    }
    std::set<std::string, std::less<>> used;
    for (const Version& version : list.versions) {
        for (const FileRef& entry : version.files) {
            used.insert(entry.sha256);
        }
    }
    TESSOVAR_TRY_ASSIGN(auto shards, list_dir(root / "objects"));
    std::size_t removed = 0;
    for (const fs::path& shard : shards) {
        // A link among the shards leads out of the store: it goes itself, and nothing behind
        // it is looked at.
        std::error_code error;
        if (fs::is_symlink(fs::symlink_status(shard, error))) {
            TESSOVAR_TRY(remove_file_if_exists(shard));
            continue;
        }
        TESSOVAR_TRY_ASSIGN(auto objects, list_dir(shard));
        for (const fs::path& object : objects) {
            std::string name = platform::utf8_text(object.filename());
            if (unicode::is_valid_utf8(name) && used.contains(name)) {
                continue;
            }
            TESSOVAR_TRY(remove_file_if_exists(object));
            ++removed;
        }
        std::error_code ignored;
        fs::remove(shard, ignored);  // only succeeds when the shard is now empty
    }
    TESSOVAR_TRY_ASSIGN(auto staged, list_dir(root / "staging"));
    for (const fs::path& entry : staged) {
        if (!keep.contains(entry)) {
            (void)remove_file_if_exists(entry);
        }
    }
    return removed;
}

}  // namespace tessovar::library
