#include "library/repair.hpp"

#include <map>
#include <optional>
#include <vector>

#include "library/checks.hpp"
#include "library/file_ops.hpp"
#include "library/install.hpp"
#include "library/library.hpp"
#include "library/object_mode.hpp"
#include "library/store.hpp"
#include "library/versions.hpp"
#include "platform/files.hpp"
#include "platform/try.hpp"

namespace tessovar::library {

namespace fs = std::filesystem;

namespace {

struct Object {
    fs::path path;
    std::string sha256;
    std::uint64_t size = 0;
    bool read_only = false;
};

// A runtime file that is not the object itself (a copy, or a file the game put in its place)
// and must be hashed.
struct Copy {
    fs::path path;
    std::string sha256;
};

// One recorded version's folder as surveyed before any hashing.
struct Survey {
    const Version* version = nullptr;
    bool damaged = false;             // missing folder, missing file, wrong type or length
    std::vector<std::string> linked;  // hashes of files that are their objects' links
    std::vector<Copy> copies;
};

std::expected<ContentId, std::error_code> hash_counted(const fs::path& path,
                                                       RepairProgress& progress) {
    TESSOVAR_TRY_ASSIGN(auto file, platform::InputFile::open(path));
    ContentHasher hasher;
    std::vector<char> buffer(65536);
    for (;;) {
        TESSOVAR_TRY_ASSIGN(auto n, file.read(buffer.data(), buffer.size()));
        if (n == 0) {
            return hasher.finish();
        }
        hasher.update(buffer.data(), n);
        progress.done.fetch_add(n);
    }
}

// Removes one entry without following it: a folder with its content, anything else alone.
Done remove_entry(const fs::path& path) {
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(path, error))) {
        return remove_tree_if_exists(path);
    }
    return remove_file_if_exists(path);
}

void remove_into(RepairReport& report, const fs::path& path, std::vector<fs::path>& list) {
    if (auto gone = remove_entry(path); !gone) {
        report.failures.push_back(gone.error());
        return;
    }
    list.push_back(path);
}

// Lists the objects, removing at once what cannot be one: a link or file among the shards, and
// in a shard anything but a regular file named by a hash that belongs there.
std::expected<std::vector<Object>, LibraryError> list_objects(const fs::path& root,
                                                              RepairReport& report) {
    TESSOVAR_TRY_ASSIGN(auto shards, list_dir(root / "objects"));
    std::vector<Object> objects;
    for (const fs::path& shard : shards) {
        std::error_code error;
        if (!fs::is_directory(fs::symlink_status(shard, error))) {
            remove_into(report, shard, report.removed);
            continue;
        }
        auto entries = list_dir(shard);
        if (!entries) {
            report.failures.push_back(entries.error());
            continue;
        }
        const std::string shard_name = platform::utf8_text(shard.filename());
        for (const fs::path& entry : *entries) {
            std::string name = platform::utf8_text(entry.filename());
            bool placed =
                shard_name.size() == 2 && valid_sha256(name) && name.starts_with(shard_name);
            auto status = fs::symlink_status(entry, error);
            std::uint64_t size = 0;
            if (placed && fs::is_regular_file(status)) {
                size = fs::file_size(entry, error);
            }
            if (!placed || error || !fs::is_regular_file(status)) {
                remove_into(report, entry, report.removed);
                continue;
            }
            objects.push_back({entry, name, size, is_read_only(status.permissions())});
        }
    }
    return objects;
}

Survey survey_version(const fs::path& root, const Version& version, RepairProgress& progress) {
    Survey survey{.version = &version};
    const fs::path live = root / "runtime" / platform::utf8_path(version.id);
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(live, error))) {
        survey.damaged = true;
        return survey;
    }
    for (const FileRef& entry : version.files) {
        fs::path file = live / *entry_path(entry);
        auto status = fs::symlink_status(file, error);
        if (error || !fs::is_regular_file(status)) {
            survey.damaged = true;
            return survey;
        }
        auto object = object_path(root, entry.sha256);
        if (object && fs::equivalent(file, *object, error) && !error) {
            survey.linked.push_back(entry.sha256);
            continue;
        }
        auto size = fs::file_size(file, error);
        if (error || size != entry.size) {
            survey.damaged = true;
            return survey;
        }
        survey.copies.push_back({file, entry.sha256});
        progress.total.fetch_add(size);
    }
    return survey;
}

// Hashes every object; the good ones are sealed and kept in `good` with their size.
std::map<std::string, std::uint64_t> check_objects(const std::vector<Object>& objects,
                                                   RepairProgress& progress, RepairReport& report) {
    std::map<std::string, std::uint64_t> good;
    for (const Object& object : objects) {
        auto id = hash_counted(object.path, progress);
        ++report.objects;
        // An object that cannot be read is as useless as a wrong one: fetched again it is fine.
        if (!id || id->sha256 != object.sha256) {
            remove_into(report, object.path, report.removed);
            continue;
        }
        good[object.sha256] = id->size;
        if (!object.read_only) {
            if (auto sealed = seal_object(object.path); !sealed) {
                report.failures.push_back(sealed.error());
            } else {
                ++report.sealed;
            }
        }
    }
    return good;
}

bool holds_all(const std::map<std::string, std::uint64_t>& good, const Version& version) {
    for (const FileRef& entry : version.files) {
        auto found = good.find(entry.sha256);
        if (found == good.end() || found->second != entry.size) {
            return false;
        }
    }
    return true;
}

bool folder_whole(const Survey& survey, const std::map<std::string, std::uint64_t>& good,
                  RepairProgress& progress) {
    if (survey.damaged) {
        return false;
    }
    for (const std::string& sha256 : survey.linked) {
        if (!good.contains(sha256)) {
            return false;  // the link shares the bad object's content
        }
    }
    bool whole = true;
    for (const Copy& copy : survey.copies) {
        // Hashed even after a mismatch, so that the progress reaches its total.
        auto id = hash_counted(copy.path, progress);
        whole = whole && id && id->sha256 == copy.sha256;
    }
    return whole;
}

// A version the store cannot lay out again: its record goes first, so that it is never listed
// without its folder, then the folder.
void drop_version(const fs::path& root, const Version& version, RepairReport& report) {
    const fs::path record = version_file(root, version.id);
    if (auto gone = remove_file_if_exists(record); !gone) {
        report.failures.push_back(gone.error());
        return;
    }
    (void)platform::sync_folder(record.parent_path());
    if (auto gone = remove_entry(root / "runtime" / platform::utf8_path(version.id)); !gone) {
        report.failures.push_back(gone.error());
    }
    report.dropped.push_back(version.id);
}

// What is left under runtime of installations that did not finish, and folders of versions
// that have no version file at all (a damaged one keeps its folder).
void remove_leftovers(const fs::path& root, RepairReport& report) {
    auto entries = list_dir(root / "runtime");
    if (!entries) {
        report.failures.push_back(entries.error());
        return;
    }
    for (const fs::path& entry : *entries) {
        std::string name = platform::utf8_text(entry.filename());
        bool unfinished = name.ends_with(".part") || name.ends_with(".old");
        bool orphaned = valid_version_name(name) && !entry_exists(version_file(root, name));
        if (unfinished || orphaned) {
            remove_into(report, entry, report.leftovers);
        }
    }
}

}  // namespace

bool RepairReport::was_whole() const {
    return removed.empty() && sealed == 0 && rebuilt.empty() && dropped.empty() &&
           leftovers.empty() && unreadable.empty() && failures.empty();
}

std::expected<RepairReport, LibraryError> repair_library(const fs::path& root,
                                                         RepairProgress& progress) {
    RepairReport report;
    TESSOVAR_TRY_ASSIGN(auto list, list_versions(root));
    report.unreadable = list.errors;
    TESSOVAR_TRY_ASSIGN(auto objects, list_objects(root, report));
    // Everything to hash is known before the first byte is read, so the total holds still.
    std::uint64_t total = 0;
    for (const Object& object : objects) {
        total += object.size;
    }
    progress.total.fetch_add(total);
    std::vector<Survey> surveys;
    for (const Version& version : list.versions) {
        surveys.push_back(survey_version(root, version, progress));
    }

    auto good = check_objects(objects, progress, report);
    for (const Survey& survey : surveys) {
        const Version& version = *survey.version;
        if (folder_whole(survey, good, progress)) {
            report.whole.push_back(version.id);
        } else if (holds_all(good, version)) {
            if (auto installed = install_version(root, version); !installed) {
                report.failures.push_back(installed.error());
            } else {
                report.rebuilt.push_back(version.id);
            }
        } else {
            drop_version(root, version, report);
        }
    }
    remove_leftovers(root, report);
    return report;
}

}  // namespace tessovar::library
