/*
 * Checks the text fields of a version record before anything uses them as paths: version names,
 * hashes, entry paths and the run path. Entry paths and the run path are also turned into relative
 * platform paths, built piece by piece from the checked text. check_version applies the name, run
 * and entry tests in that order and stops at the first failure.
 */
#include "library/checks.hpp"
#include "platform/files.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace tessovar::library {

namespace fs = std::filesystem;

namespace {

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_separator(char c) {
    return c == '/' || c == '\\';
}
// C0 controls and DEL; NUL among them would end the name where the system reads it.
bool is_control(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// Cuts at every character is_cut accepts and keeps empty pieces, so "a//b" gives "a", "", "b" and
// an empty text gives one empty piece; a caller always gets at least one piece.
std::vector<std::string_view> split(std::string_view text, auto is_cut) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || is_cut(text[i])) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return pieces;
}

// Each piece is converted from UTF-8 on its own and appended as one path component.
fs::path join(const std::vector<std::string_view>& pieces) {
    fs::path out;
    for (std::string_view piece : pieces) {
        out /= platform::utf8_path(piece);
    }
    return out;
}

}  // namespace

bool valid_version_name(std::string_view name) {
    // A name ending in ".part" or ".old" could collide with the work folders made from another
    // name, as "1.0" plus ".part" gives "1.0.part".
    if (name.empty() || name.size() > kMaxVersionNameLength || name.front() == '.' ||
        name.ends_with(".part") || name.ends_with(".old")) {
        return false;
    }
    for (char c : name) {
        bool allowed =
            is_ascii_letter(c) || is_ascii_digit(c) || c == '.' || c == '-' || c == '+' || c == '_';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

bool valid_sha256(std::string_view text) {
    // A table instead of two range tests: listing a library checks tens of thousands of these.
    static constexpr auto kHex = [] {
        std::array<bool, 256> table{};
        for (char c : std::string_view("0123456789abcdef")) {
            table[static_cast<unsigned char>(c)] = true;
        }
        return table;
    }();
    if (text.size() != 64) {
        return false;
    }
    // All 64 characters are tested with no early exit; uppercase digits are not in the table, so a
    // hash in capitals is refused.
    bool all = true;
    for (char c : text) {
        all &= kHex[static_cast<unsigned char>(c)];
    }
    return all;
}

bool valid_entry_path(std::string_view path) {
    std::size_t start = 0;
    // Runs one past the end so the last piece is checked too; an empty path, "a//b" and a trailing
    // "a/" all yield an empty piece and fail.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/') {
            if (path[i] == ':' || path[i] == '\\' || is_control(path[i])) {
                return false;
            }
            continue;
        }
        std::string_view piece = path.substr(start, i - start);
        if (piece.empty() || piece == "." || piece == "..") {
            return false;
        }
        start = i + 1;
    }
    return true;
}

std::optional<fs::path> entry_path(const FileRef& entry) {
    if (!valid_entry_path(entry.path)) {
        return std::nullopt;
    }
    // Validation has already refused empty, "." and ".." pieces, so every component joined here is
    // a real name.
    return join(split(entry.path, [](char c) { return c == '/'; }));
}

std::optional<fs::path> run_path(std::string_view run) {
    if (run.empty() || is_separator(run.front()) ||
        std::any_of(run.begin(), run.end(), is_control)) {
        return std::nullopt;
    }
    // "C:game.exe" and "C:/game.exe" carry a drive prefix.
    if (run.size() >= 2 && is_ascii_letter(run[0]) && run[1] == ':') {
        return std::nullopt;
    }
    // split always returns at least one piece, so front() exists even for a text with no
    // separator.
    auto pieces = split(run, is_separator);
    // Only a leading "." is refused; later "." pieces and the empty pieces of doubled or trailing
    // separators are dropped, so "bin/./game.exe" and "bin//game.exe" both become bin/game.exe.
    if (pieces.front() == ".") {
        return std::nullopt;
    }
    std::vector<std::string_view> kept;
    for (std::string_view piece : pieces) {
        if (piece.empty() || piece == ".") {
            continue;
        }
        if (piece == "..") {
            return std::nullopt;
        }
        kept.push_back(piece);
    }
    if (kept.empty()) {
        return std::nullopt;
    }
    return join(kept);
}

std::expected<void, LibraryError> check_version(const Version& version, const fs::path& file) {
    if (!valid_version_name(version.id)) {
        return std::unexpected(LibraryError::bad_name(file, version.id));
    }
    // The run text must turn into a path here; whether that file is among the listed entries is
    // checked when the version is installed.
    if (!run_path(version.run)) {
        return std::unexpected(LibraryError::run_outside(file, version.run));
    }
    for (const FileRef& entry : version.files) {
        // A bad hash is reported as a bad file entry that names the entry's path, not the hash.
        if (!valid_entry_path(entry.path) || !valid_sha256(entry.sha256)) {
            return std::unexpected(LibraryError::bad_file(file, entry.path));
        }
    }
    return {};
}

}  // namespace tessovar::library
