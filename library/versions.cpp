#include "library/versions.hpp"

#include <algorithm>
#include <charconv>

#include "library/checks.hpp"
#include "library/file_ops.hpp"
#include "library/json_io.hpp"

namespace tessovar::library {

namespace fs = std::filesystem;

namespace {

std::vector<std::uint64_t> version_numbers(std::string_view name) {
    std::string_view core = name.substr(0, name.find_first_of("-+"));
    std::vector<std::uint64_t> numbers;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= core.size(); ++i) {
        if (i != core.size() && core[i] != '.') {
            continue;
        }
        std::string_view piece = core.substr(start, i - start);
        std::uint64_t number = 0;
        bool digits = !piece.empty() && std::all_of(piece.begin(), piece.end(), [](char c) {
            return c >= '0' && c <= '9';
        });
        if (digits) {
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
std::string stem_of(const fs::path& file) { return file.stem().string(); }

}  // namespace

std::strong_ordering compare_versions(std::string_view a, std::string_view b) {
    auto left = version_numbers(a);
    auto right = version_numbers(b);
    std::size_t count = std::max(left.size(), right.size());
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t x = i < left.size() ? left[i] : 0;
        std::uint64_t y = i < right.size() ? right[i] : 0;
        if (x != y) {
            return x <=> y;
        }
    }
    return std::strong_ordering::equal;
}

std::expected<Version, LibraryError> load_version(const fs::path& file) {
    auto version = read_json<Version>(file);
    if (!version) {
        return std::unexpected(version.error());
    }
    if (auto checked = check_version(*version, file); !checked) {
        return std::unexpected(checked.error());
    }
    if (file.has_filename()) {
        std::string stem = stem_of(file);
        if (!stem.empty() && stem != version->id) {
            return std::unexpected(LibraryError::misnamed(file, version->id));
        }
    }
    return std::move(*version);
}

std::expected<VersionList, LibraryError> list_versions(const fs::path& root) {
    auto entries = list_dir(root / "versions");
    if (!entries) {
        return std::unexpected(entries.error());
    }
    VersionList list;
    for (const fs::path& entry : *entries) {
        if (entry.extension() != ".json") {
            continue;
        }
        if (auto version = load_version(entry)) {
            list.versions.push_back(std::move(*version));
        } else {
            list.errors.push_back(std::move(version.error()));
        }
    }
    std::stable_sort(list.versions.begin(), list.versions.end(),
                     [](const Version& a, const Version& b) {
                         if (auto order = compare_versions(a.id, b.id); order != 0) {
                             return order > 0;
                         }
                         if (a.date != b.date) {
                             return a.date > b.date;
                         }
                         return a.id > b.id;
                     });
    return list;
}

}  // namespace tessovar::library
