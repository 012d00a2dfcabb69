#include "update/disk_room.hpp"

#include <system_error>

#include "library/file_ops.hpp"
#include "library/store.hpp"
#include "platform/files.hpp"
#include "update/download.hpp"
#include "update/self_update.hpp"

namespace tessovar::update {

namespace fs = std::filesystem;
using library::FileRef;

namespace {

std::uint64_t saturated_add(std::uint64_t a, std::uint64_t b) {
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

// What a file of `size` bytes takes on the disk.
std::uint64_t rounded(std::uint64_t size, std::uint64_t unit) {
    std::uint64_t units = size / unit + (size % unit != 0 ? 1 : 0);
    return units > UINT64_MAX / unit ? UINT64_MAX : units * unit;
}

// The bytes of a staged file that a download can go on from.
std::uint64_t held(const fs::path& staged, std::uint64_t size) {
    std::error_code error;
    std::uint64_t length = fs::file_size(staged, error);
    return error || length > size ? 0 : length;
}

// What a file of `size` bytes, `staged` of it held already, still adds on the disk.
std::uint64_t still_to_take(const fs::path& staged, std::uint64_t size, std::uint64_t unit) {
    return rounded(size, unit) - rounded(held(staged, size), unit);
}

// Whether a second name can be given to a file in `folder`. Only the failure of the link
// itself says no; a probe that cannot even be written tells nothing.
bool links_work(const fs::path& folder) {
    const fs::path probe = folder / "link-probe";
    const fs::path link = folder / "link-probe-2";
    (void)library::remove_file_if_exists(link);
    if (!platform::write_file_synced(probe, "probe")) {
        (void)library::remove_file_if_exists(probe);
        return true;
    }
    bool linked = platform::hard_link(probe, link).has_value();
    (void)library::remove_file_if_exists(link);
    (void)library::remove_file_if_exists(probe);
    return linked;
}

}  // namespace

DiskFacts disk_facts(const fs::path& root) {
    const fs::path staging = root / "staging";
    std::error_code ignored;
    fs::create_directories(staging, ignored);
    auto unit = platform::allocation_unit(root);
    return {.links = links_work(staging), .unit = unit && *unit > 0 ? *unit : 1};
}

std::uint64_t space_needed(const fs::path& root, const std::vector<FileRef>& missing,
                           const UpdateCheck& check, const DiskFacts& disk) {
    std::uint64_t needed = kSpaceMargin;
    for (const FileRef& entry : missing) {
        needed = saturated_add(
            needed, still_to_take(staged_object(root, entry.sha256), entry.size, disk.unit));
    }
    if (check.version_available && !disk.links) {
        // Every file of the version, each entry once more as a copy of its own.
        for (const FileRef& entry : check.platform.files) {
            needed = saturated_add(needed, rounded(entry.size, disk.unit));
        }
    }
    if (check.launcher_update) {
        // Received beside what staging holds of it, then copied beside the launcher.
        const FileRef& build = check.launcher_update->file;
        needed = saturated_add(
            needed, saturated_add(still_to_take(staged_launcher_build(root, *check.launcher_update),
                                                build.size, disk.unit),
                                  rounded(build.size, disk.unit)));
    }
    return needed;
}

}  // namespace tessovar::update
