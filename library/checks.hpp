#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "library/error.hpp"
#include "library/records.hpp"

namespace tessovar::library {

// The longest version name: every name made from it must stay within the 255 bytes a file
// name may have. The longest is a world backup being written, "STAMP-before-ID.part" with a
// 12-digit stamp; the others (ID.part, ID.old, ID.json.tmp) are shorter.
inline constexpr std::size_t kMaxVersionNameLength =
    255 - std::string_view("000000000000-before-").size() - std::string_view(".part").size();

// Letters, digits, ".", "-", "+", "_"; not empty, at most kMaxVersionNameLength long, no
// leading ".", no ".part"/".old" ending.
bool valid_version_name(std::string_view name);

// Exactly 64 characters of 0-9 and a-f.
bool valid_sha256(std::string_view text);

// The entry's "/"-separated path as a relative platform path; nothing when a piece is empty,
// "." or "..", or holds ":", "\" or a control character (NUL included: the system would cut
// the name there).
std::optional<std::filesystem::path> entry_path(const FileRef& entry);

// The `run` text as a relative platform path, read the way Windows reads paths (both "\" and
// "/" separate) so that a record means the same everywhere; nothing when it could point
// outside the version folder (a drive or network prefix, a leading separator, "..", a
// leading ".") or is empty, or when it holds a control character.
std::optional<std::filesystem::path> run_path(std::string_view run);

// The first problem of a version record; `file` only names it in the message.
[[nodiscard]] std::expected<void, LibraryError> check_version(const Version& version,
                                                              const std::filesystem::path& file);

// Whether a "/"-separated entry path is acceptable, without building the path.
bool valid_entry_path(std::string_view path);

}  // namespace tessovar::library
