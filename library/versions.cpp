/*
 * Loads version descriptions from JSON files, checks each with check_version, and requires a
 * file's stem to match the version's id. list_versions gathers every ".json" file in a root's
 * "versions" folder. Good versions are sorted newest first, while failures are kept per file and
 * do not end the listing. Both the sort and compare_versions rank ids by their numeric core, read
 * by version_numbers and compared by compare_numbers.
 */
#include "library/versions.hpp"

#include <algorithm>
#include <charconv>
#include <numeric>

#include "library/checks.hpp"
#include "library/file_ops.hpp"
#include "library/json_io.hpp"
#include "platform/files.hpp"
#include "platform/try.hpp"

namespace tessovar::library {

namespace fs = std::filesystem;

namespace {

// Reads the part before the first '-' or '+' as dot-separated decimals. A piece that is empty or
// not all digits reads as 0, so "1..x-rc" gives [1,0,0]. An empty name gives [0].
std::vector<std::uint64_t> version_numbers(std::string_view name) {
    std::string_view core = name.substr(0, name.find_first_of("-+"));
    std::vector<std::uint64_t> numbers;
    std::size_t start = 0;
    // Reaching the end of core acts as a final '.', so the last piece is pushed too.
    for (std::size_t i = 0; i <= core.size(); ++i) {
        if (i != core.size() && core[i] != '.') {
            continue;
        }
        std::string_view piece = core.substr(start, i - start);
        std::uint64_t number = 0;
        bool digits = !piece.empty() && std::all_of(piece.begin(), piece.end(),
                                                    [](char c) { return c >= '0' && c <= '9'; });
        if (digits) {
            // Since the piece holds only digits, from_chars here can fail only when the value
            // overflows.
            auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
            if (error != std::errc() || end != piece.data() + piece.size()) {
                number = 0;  // too large for 64 bits
            }
        }
        numbers.push_back(number);
        start = i + 1;
    }
    return numbers;
}

// A final name component with its last extension removed; a lone leading dot is no extension.
std::string stem_of(const fs::path& file) {
    return platform::utf8_text(file.stem());
}

int compare_numbers(const std::vector<std::uint64_t>& left,
                    const std::vector<std::uint64_t>& right) {
    // The shorter list is padded with zeros, so [2] and [2,0,0] compare equal. The result is only
    // -1, 0 or 1.
    std::size_t count = std::max(left.size(), right.size());
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t x = i < left.size() ? left[i] : 0;
        std::uint64_t y = i < right.size() ? right[i] : 0;
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

// Newest first: by version number, then date, then id, each descending. The numbers are read
// once per version rather than once per comparison.
void sort_newest_first(std::vector<Version>& versions) {
    std::vector<std::vector<std::uint64_t>> numbers;
    numbers.reserve(versions.size());
    for (const Version& version : versions) {
        numbers.push_back(version_numbers(version.id));
    }
    // Sorting indices keeps the Versions and their parsed numbers in step. Each Version is moved
    // just once, after the order is known.
    std::vector<std::size_t> order(versions.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (int by_number = compare_numbers(numbers[a], numbers[b]); by_number != 0) {
            // A positive result means a has the higher number, so it goes first.
            return by_number > 0;
        }
        if (versions[a].date != versions[b].date) {
            // Dates compare as text, which orders fixed-width dates such as "2026-02-01" by time.
            // With equal numbers and dates, the higher id comes first.
            return versions[a].date > versions[b].date;
        }
        return versions[a].id > versions[b].id;
    });
    std::vector<Version> sorted;
    sorted.reserve(versions.size());
    for (std::size_t index : order) {
        sorted.push_back(std::move(versions[index]));
    }
    versions = std::move(sorted);
}

}  // namespace

std::strong_ordering compare_versions(std::string_view a, std::string_view b) {
    int order = compare_numbers(version_numbers(a), version_numbers(b));
    return order < 0   ? std::strong_ordering::less
           : order > 0 ? std::strong_ordering::greater
                       : std::strong_ordering::equal;
}

std::expected<Version, LibraryError> load_version(const fs::path& file) {
    // A read or parse failure returns at once, and check_version runs before the name check, so
    // its errors take precedence.
    TESSOVAR_TRY_ASSIGN(auto version, read_json<Version>(file));
    TESSOVAR_TRY(check_version(version, file));
    if (file.has_filename()) {
        std::string stem = stem_of(file);
        // A stem that reads as empty is not held to the id.
        if (!stem.empty() && stem != version.id) {
            return std::unexpected(LibraryError::misnamed(file, version.id));
        }
    }
    return version;
}

std::expected<VersionList, LibraryError> list_versions(const fs::path& root) {
    // Only a failure to list the folder itself fails the call.
    TESSOVAR_TRY_ASSIGN(auto entries, list_dir(root / "versions"));
    VersionList list;
    for (const fs::path& entry : entries) {
        // The comparison is case-sensitive and looks only at the last extension, so "a.JSON" and
        // "a.json.tmp" are skipped.
        if (entry.extension() != ".json") {
            continue;
        }
        if (auto version = load_version(entry)) {
            list.versions.push_back(std::move(*version));
        } else {
            // Errors stay in the order list_dir gives the entries, since only the versions are
            // sorted afterwards.
            list.errors.push_back(std::move(version.error()));
        }
    }
    sort_newest_first(list.versions);
    return list;
}

}  // namespace tessovar::library
