// Names that come from outside and become paths: a file entry's path and a version's run text
// (from a record or a manifest), a version id, a backup folder's name; and the ordering of
// version names. The input is one text, or two split at the first line feed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz/require.hpp"
#include "library/checks.hpp"
#include "library/library.hpp"
#include "library/versions.hpp"
#include "library/worlds.hpp"

namespace tessovar::library {
namespace {

namespace fs = std::filesystem;

// A relative path whose every piece is a plain name: it stays inside the folder it is put in.
bool stays_inside(const fs::path& path) {
    // An absolute path, or one with a drive name, would be placed outside the folder when joined
    // to it; an empty one names the folder itself.
    if (path.empty() || path.has_root_name() || path.has_root_directory()) {
        return false;
    }
    // An empty piece comes from a trailing separator, so "a/" is refused as well.
    for (const fs::path& piece : path) {
        if (piece.empty() || piece == "." || piece == "..") {
            return false;
        }
    }
    return true;
}

// "a/b/c" holds two slashes and so gives three pieces.
std::size_t pieces(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '/')) + 1;
}

void entry(std::string_view text) {
    // Only the path varies; the entry's other two fields are fixed.
    FileRef file{std::string(text), 0, std::string(64, '0')};
    auto path = entry_path(file);
    // The check must agree with the conversion both ways: a text it accepts must give a path, and
    // a text it refuses must give none.
    fuzz::require(path.has_value() == valid_entry_path(text),
                  "the entry path check and the path disagree");
    if (path) {
        fuzz::require(stays_inside(*path), "an entry path leads out of its version folder");
        // Bytes below 0x20 and 0x7f (DEL) are the control characters.
        fuzz::require(std::none_of(text.begin(), text.end(),
                                   [](char c) {
                                       auto byte = static_cast<unsigned char>(c);
                                       return byte < 0x20 || byte == 0x7f;
                                   }),
                      "an entry path holds a control character");
        // Equal counts mean the conversion splits the text exactly at its slashes, adding or
        // dropping no piece.
        fuzz::require(
            static_cast<std::size_t>(std::distance(path->begin(), path->end())) == pieces(text),
            "an entry path has a different number of pieces");
    }
}

void run(std::string_view text) {
    // A refused run text gives no path, and there is nothing to check.
    if (auto path = run_path(text)) {
        fuzz::require(stays_inside(*path), "a run path leads out of its version folder");
    }
}

void id(std::string_view text) {
    // Only names the version check accepts go on to become paths.
    if (!valid_version_name(text)) {
        return;
    }
    fuzz::require(text.size() <= kMaxVersionNameLength, "an id is longer than its names allow");
    // A fixed root for the check; "1.0" must give /library/versions/1.0.json, one piece below
    // versions.
    fs::path root = "/library";
    fs::path file = version_file(root, text);
    fuzz::require(
        file.parent_path() == root / "versions" && file.filename() == std::string(text) + ".json",
        "a valid id names a record outside the versions folder");
    // Joined here as a single piece; it stays a direct child only if the id holds no separator.
    fs::path runtime = root / "runtime" / std::string(text);
    fuzz::require(runtime.parent_path() == root / "runtime",
                  "a valid id names a runtime folder elsewhere");
}

void backup_name(std::string_view text) {
    // Joined under "/backups" so the name is read as a file inside a folder; a name with slashes
    // makes a deeper path.
    auto stamp = parse_backup_name(fs::path("/backups") / fs::path(std::string(text)));
    if (stamp) {
        // 999999999999 is the largest number with twelve digits.
        fuzz::require(*stamp <= 999999999999ull, "a backup stamp of more than twelve digits");
    }
}

void order(std::string_view text) {
    // With no line feed both halves are the whole text, so a is compared with itself; "1.2\n1.10"
    // gives a as "1.2" and b as "1.10".
    std::size_t cut = text.find('\n');
    std::string_view a = text.substr(0, cut);
    std::string_view b = cut == std::string_view::npos ? text : text.substr(cut + 1);
    fuzz::require(compare_versions(a, a) == 0, "a version name is not equal to itself");
    auto forward = compare_versions(a, b);
    auto backward = compare_versions(b, a);
    // Swapping the names must flip the sign of the result, and keep an equal result equal.
    fuzz::require((forward < 0) == (backward > 0) && (forward == 0) == (backward == 0),
                  "version names compare differently in the other order");
}

}  // namespace
}  // namespace tessovar::library

// Each input is tried as every kind of name; each check stands alone and returns early on text it
// does not apply to.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessovar::library;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    entry(text);
    run(text);
    id(text);
    backup_name(text);
    order(text);
    return 0;
}
