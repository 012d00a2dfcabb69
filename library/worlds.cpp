#include "library/worlds.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "library/file_ops.hpp"
#include "library/world_copy.hpp"
#include "platform/files.hpp"
#include "platform/try.hpp"
#include "platform/unicode.hpp"

namespace tessovar::library {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBefore = "-before-";

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

struct Backup {
    std::uint64_t stamp;
    fs::path path;
};

std::vector<Backup> complete_backups(const std::vector<fs::path>& entries) {
    std::vector<Backup> backups;
    for (const fs::path& entry : entries) {
        if (auto stamp = parse_backup_name(entry)) {
            backups.push_back({*stamp, entry});
        }
    }
    return backups;
}

// Each world's folder name, as it is on disk, with the last-write time of its world.dat.
std::map<fs::path, fs::file_time_type> world_times(const fs::path& saves) {
    std::map<fs::path, fs::file_time_type> worlds;
    auto entries = list_dir(saves);
    if (!entries) {
        return worlds;
    }
    for (const fs::path& entry : *entries) {
        if (!entry.has_filename()) {
            continue;
        }
        std::error_code error;
        auto modified = fs::last_write_time(entry / "world.dat", error);
        if (!error) {
            worlds.emplace(entry.filename(), modified);
        }
    }
    return worlds;
}

// Whether `backup` holds every world of `current` as it is now: under the same name, with the
// same last-write time of world.dat (copies keep that time). A world written since, or one
// that came in later with an older time of its own (copied from another computer), is missing
// or differs; a world deleted since does not matter.
bool holds_worlds(const fs::path& backup, const std::map<fs::path, fs::file_time_type>& current) {
    const auto held = world_times(backup);
    return std::all_of(current.begin(), current.end(), [&held](const auto& world) {
        auto found = held.find(world.first);
        return found != held.end() && found->second == world.second;
    });
}

// A backup's copy or a pruned backup under its ".part" name: STAMP-before-ID.part.
bool is_unfinished_backup(const fs::path& path) {
    fs::path name = path.filename();
    if (name.extension() != ".part") {
        return false;
    }
    return parse_backup_name(name.replace_extension()).has_value();
}

// Every leftover of a copy or a removal that was cut short (a closed window, a kill, a power
// loss). The caller holds the library's lock, which every backup takes, so none of them is in
// progress. One that cannot be removed now is tried again at the next backup.
void remove_unfinished_backups(const std::vector<fs::path>& entries) {
    for (const fs::path& entry : entries) {
        if (is_unfinished_backup(entry)) {
            (void)remove_tree_if_exists(entry);
        }
    }
}

}  // namespace

std::uint64_t unix_seconds(std::chrono::system_clock::time_point time) {
    auto seconds = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::chrono::system_clock::time_point system_time(fs::file_time_type time) {
    using namespace std::chrono;
    static const fs::file_time_type latest = time_point_cast<fs::file_time_type::duration>(
        file_clock::from_sys(sys_seconds{sys_days{year{2200} / 1 / 1}}));
    return time_point_cast<system_clock::duration>(file_clock::to_sys(std::min(time, latest)));
}

std::uint64_t unix_seconds(fs::file_time_type time) {
    return unix_seconds(system_time(time));
}

std::vector<World> list_worlds(const fs::path& saves) {
    std::vector<World> worlds;
    for (const auto& [name, modified] : world_times(saves)) {
        worlds.push_back({unicode::from_utf8_lossy(platform::utf8_text(name)), modified});
    }
    std::stable_sort(worlds.begin(), worlds.end(), [](const World& a, const World& b) {
        if (a.modified != b.modified) {
            return a.modified > b.modified;
        }
        return a.name < b.name;
    });
    return worlds;
}

std::optional<std::uint64_t> parse_backup_name(const fs::path& path) {
    std::string name = platform::utf8_text(path.filename());
    if (!unicode::is_valid_utf8(name) || name.size() < 20) {
        return std::nullopt;
    }
    if (std::string_view(name).substr(12, kBefore.size()) != kBefore || name.ends_with(".part")) {
        return std::nullopt;
    }
    std::uint64_t stamp = 0;
    for (std::size_t i = 0; i < 12; ++i) {
        if (!is_digit(name[i])) {
            return std::nullopt;
        }
        stamp = stamp * 10 + static_cast<std::uint64_t>(name[i] - '0');
    }
    return stamp;
}

std::expected<std::optional<fs::path>, LibraryError> backup_worlds(const fs::path& saves,
                                                                   const fs::path& backups,
                                                                   const std::string& id,
                                                                   std::size_t keep) {
    const auto worlds = world_times(saves);
    if (worlds.empty()) {
        return std::optional<fs::path>();
    }
    std::uint64_t newest = 0;
    for (const auto& world : worlds) {
        newest = std::max(newest, unix_seconds(world.second));
    }
    TESSOVAR_TRY_ASSIGN(auto entries, list_dir(backups));
    remove_unfinished_backups(entries);
    std::optional<Backup> latest;
    for (Backup& backup : complete_backups(entries)) {
        if (!latest || backup.stamp >= latest->stamp) {
            latest = std::move(backup);
        }
    }
    if (latest && latest->stamp >= newest && holds_worlds(latest->path, worlds)) {
        return std::optional<fs::path>(latest->path);  // nothing changed since: still current
    }

    std::uint64_t now = unix_seconds(std::chrono::system_clock::now());
    std::string name = fmt::format("{:012}{}{}", now, kBefore, id);
    fs::path part = backups / platform::utf8_path(name + ".part");
    fs::path final_path = backups / platform::utf8_path(name);
    TESSOVAR_TRY(remove_tree_if_exists(part));
    if (auto copied = copy_tree(saves, part); !copied) {
        (void)remove_tree_if_exists(part);
        return std::unexpected(copied.error());
    }
    // copy_tree flushed every file and folder of the copy, so the new name can only ever show
    // a complete backup; flushing the backups folder then makes the name itself last.
    TESSOVAR_TRY(io_at(final_path, platform::rename_replace(part, final_path)));
    TESSOVAR_TRY(io_at(backups, platform::sync_folder(backups)));
    prune_backups(backups, keep);
    return std::optional<fs::path>(final_path);
}

void prune_backups(const fs::path& backups, std::size_t keep) {
    auto entries = list_dir(backups);
    if (!entries) {
        return;
    }
    std::vector<Backup> found = complete_backups(*entries);
    if (found.size() <= keep) {
        return;
    }
    std::stable_sort(found.begin(), found.end(), [](const Backup& a, const Backup& b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.path < b.path;
    });
    for (std::size_t i = 0; i < found.size() - keep; ++i) {
        // Renamed out of the way first: an interrupted removal must not leave a half-deleted
        // folder under a name that still reads as a complete backup.
        // The rename is flushed before any removal, or a power loss could bring the old name
        // back over a folder already half emptied.
        fs::path doomed = found[i].path;
        doomed += ".part";
        if (platform::rename_replace(found[i].path, doomed) && platform::sync_folder(backups)) {
            (void)remove_tree_if_exists(doomed);
        }
    }
}

}  // namespace tessovar::library
