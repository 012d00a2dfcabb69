/*
 * Implements the platform-neutral test file helpers: the TempDir destructor, which gives the owner
 * back full permissions before removing the tree, plus small utilities to write, read, list and
 * snapshot files. write_text creates missing parent folders first, and snapshot_tree uses
 * read_text for each file's content.
 */
#include "tests/support/temp_dir.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace tessovar::testing {

namespace fs = std::filesystem;

TempDir::~TempDir() {
    // Errors are swallowed here because a destructor must not throw; a failed walk only leaves
    // some entries unrestored before removal is tried.
    std::error_code error;
    // Give back write permission that a test may have taken away, so removal works.
    for (auto it = fs::recursive_directory_iterator(path_, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Never through a link: a test's link may point anywhere, /dev/zero included.
        std::error_code ignored;
        if (!it->is_symlink(ignored)) {
            // Adding owner_all only sets bits, so a file at 0400 becomes 0700 and its group and
            // other bits stay as they were.
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    // The iterator never visits the root itself, so its permissions are restored separately;
    // without owner write, remove_all could not delete its entries.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path_, error);
}

void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    // Truncation replaces any old content, and binary mode writes the bytes as given, with no
    // newline translation.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Checked after writing, so a failed open and a failed write both throw.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::map<std::string, std::string> snapshot_tree(const fs::path& root, std::string_view skip) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Only the immediate parent's name is compared: with skip "cache", "a/cache/x" is left out
        // but "a/cache" itself and "a/cache/sub/y" are kept.
        if (!skip.empty() && entry.path().parent_path().filename() == skip) {
            continue;
        }
        std::string relative = entry.path().lexically_relative(root).string();
        // Anything that is not a regular file maps to "<dir>", so its presence is compared but not
        // its content.
        out[relative] = entry.is_regular_file() ? read_text(entry.path()) : "<dir>";
    }
    return out;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator yields entries in no set order, so sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_text(const fs::path& path) {
    // A missing or unreadable file gives an empty string rather than an error, which suits logs
    // that may not exist yet.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace tessovar::testing
