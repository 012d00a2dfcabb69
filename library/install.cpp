#include "library/install.hpp"

#include <algorithm>
#include <set>

#include "library/checks.hpp"
#include "library/file_ops.hpp"
#include "library/json_io.hpp"
#include "library/library.hpp"
#include "library/store.hpp"
#include "library/versions.hpp"
#include "library/write_guard.hpp"
#include "platform/files.hpp"
#include "platform/unicode.hpp"

namespace tessovar::library {

namespace fs = std::filesystem;

namespace {

// A hard link costs nothing; a copy is the fallback where links are impossible. A missing
// object shows itself by the failed link, so the store is not looked at beforehand.
std::expected<void, LibraryError> link_or_copy(const FileRef& entry, const fs::path& object,
                                               const fs::path& target) {
    if (platform::hard_link(object, target)) {
        return {};
    }
    if (!is_file(object)) {
        return std::unexpected(LibraryError::missing_object(entry.sha256));
    }
    if (auto copied = platform::copy_file(object, target); !copied) {
        return std::unexpected(LibraryError::io(object, copied.error()));
    }
    return {};
}

// Steps that fill PART: the files from the store, then the game file's checks.
std::expected<void, LibraryError> fill_part(const fs::path& root, const Version& version,
                                            const fs::path& part) {
    const fs::path run = *run_path(version.run);
    bool listed = version.files.empty();
    fs::path made;  // the last folder created; entries usually come grouped by folder
    for (const FileRef& entry : version.files) {
        auto object = object_path(root, entry.sha256);
        if (!object) {
            return std::unexpected(LibraryError::missing_object(entry.sha256));
        }
        fs::path relative = *entry_path(entry);
        listed = listed || relative == run;
        fs::path target = part / relative;
        fs::path folder = target.parent_path();
        if (folder != made) {
            std::error_code error;
            fs::create_directories(folder, error);
            if (error) {
                return std::unexpected(LibraryError::io(folder, error));
            }
            made = std::move(folder);
        }
        if (auto placed = link_or_copy(entry, *object, target); !placed) {
            return placed;
        }
    }
    fs::path game = part / run;
    if (!listed || !is_file(game)) {
        return std::unexpected(LibraryError::missing_game(game));
    }
    // Objects are stored without an execute bit; the game file needs one to be started.
    if (auto executable = platform::make_executable(game); !executable) {
        return std::unexpected(LibraryError::io(game, executable.error()));
    }
    return {};
}

}  // namespace

std::expected<void, LibraryError> install_version(const fs::path& root, const Version& version) {
    const fs::path record = version_file(root, version.id);
    if (auto checked = check_version(version, record); !checked) {
        return std::unexpected(checked.error());
    }
    const fs::path runtime = root / "runtime";
    const fs::path live = runtime / version.id;
    const fs::path part = runtime / (version.id + ".part");
    const fs::path old = runtime / (version.id + ".old");

    if (auto removed = remove_tree_if_exists(part); !removed) {
        return removed;
    }
    if (auto filled = fill_part(root, version, part); !filled) {
        (void)remove_tree_if_exists(part);
        return filled;
    }

    WriteGuard guard;
    if (auto removed = remove_tree_if_exists(old); !removed) {
        return removed;
    }
    if (entry_exists(live)) {
        if (auto moved = platform::rename_replace(live, old); !moved) {
            return std::unexpected(LibraryError::io(old, moved.error()));
        }
    }
    if (auto moved = platform::rename_replace(part, live); !moved) {
        if (entry_exists(old)) {
            (void)platform::rename_replace(old, live);
        }
        return std::unexpected(LibraryError::io(live, moved.error()));
    }
    if (auto written = write_json(record, version); !written) {
        return written;
    }
    (void)remove_tree_if_exists(old);
    return {};
}

std::expected<std::size_t, LibraryError> prune_objects(const fs::path& root) {
    auto list = list_versions(root);
    if (!list) {
        return std::unexpected(list.error());
    }
    if (!list->errors.empty()) {
        return 0;
    }
    std::set<std::string, std::less<>> used;
    for (const Version& version : list->versions) {
        for (const FileRef& entry : version.files) {
            used.insert(entry.sha256);
        }
    }
    auto shards = list_dir(root / "objects");
    if (!shards) {
        return std::unexpected(shards.error());
    }
    std::size_t removed = 0;
    for (const fs::path& shard : *shards) {
        auto objects = list_dir(shard);
        if (!objects) {
            return std::unexpected(objects.error());
        }
        for (const fs::path& object : *objects) {
            std::string name = object.filename().string();
            if (unicode::is_valid_utf8(name) && used.contains(name)) {
                continue;
            }
            if (auto gone = remove_file_if_exists(object); !gone) {
                return std::unexpected(gone.error());
            }
            ++removed;
        }
        std::error_code ignored;
        fs::remove(shard, ignored);  // only succeeds when the shard is now empty
    }
    auto staged = list_dir(root / "staging");
    if (!staged) {
        return std::unexpected(staged.error());
    }
    for (const fs::path& entry : *staged) {
        (void)remove_file_if_exists(entry);
    }
    return removed;
}

}  // namespace tessovar::library
