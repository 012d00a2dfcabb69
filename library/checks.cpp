#include "library/checks.hpp"

#include <vector>

namespace tessovar::library {

namespace fs = std::filesystem;

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_separator(char c) { return c == '/' || c == '\\'; }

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

fs::path join(const std::vector<std::string_view>& pieces) {
    fs::path out;
    for (std::string_view piece : pieces) {
        out /= fs::path(piece);
    }
    return out;
}

}  // namespace

bool valid_version_name(std::string_view name) {
    if (name.empty() || name.front() == '.' || name.ends_with(".part") || name.ends_with(".old")) {
        return false;
    }
    for (char c : name) {
        bool allowed = is_ascii_letter(c) || is_ascii_digit(c) || c == '.' || c == '-' ||
                       c == '+' || c == '_';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

bool valid_sha256(std::string_view text) {
    if (text.size() != 64) {
        return false;
    }
    for (char c : text) {
        if (!is_ascii_digit(c) && !(c >= 'a' && c <= 'f')) {
            return false;
        }
    }
    return true;
}

std::optional<fs::path> entry_path(const FileRef& entry) {
    auto pieces = split(entry.path, [](char c) { return c == '/'; });
    for (std::string_view piece : pieces) {
        bool bad = piece.empty() || piece == "." || piece == ".." ||
                   piece.find(':') != std::string_view::npos ||
                   piece.find('\\') != std::string_view::npos;
        if (bad) {
            return std::nullopt;
        }
    }
    return join(pieces);
}

std::optional<fs::path> run_path(std::string_view run) {
    if (run.empty() || is_separator(run.front())) {
        return std::nullopt;
    }
    // "C:game.exe" and "C:/game.exe" carry a drive prefix.
    if (run.size() >= 2 && is_ascii_letter(run[0]) && run[1] == ':') {
        return std::nullopt;
    }
    auto pieces = split(run, is_separator);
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

std::expected<Version, LibraryError> check_version(const Version& version, const fs::path& file) {
    if (!valid_version_name(version.id)) {
        return std::unexpected(LibraryError::bad_name(file, version.id));
    }
    if (!run_path(version.run)) {
        return std::unexpected(LibraryError::run_outside(file, version.run));
    }
    for (const FileRef& entry : version.files) {
        if (!entry_path(entry) || !valid_sha256(entry.sha256)) {
            return std::unexpected(LibraryError::bad_file(file, entry.path));
        }
    }
    return version;
}

}  // namespace tessovar::library
