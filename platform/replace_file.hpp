#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace tessovar::platform {

// Where replacing a file failed: the path the failing step worked on (the temporary file, the
// target or its folder) and the system's error.
struct ReplaceFailure {
    std::filesystem::path path;
    std::error_code code;

    bool operator==(const ReplaceFailure&) const = default;
};

// Replaces `target` by `bytes` so that a reader, a crash or a power loss only ever leaves the
// old file or the new one whole: the bytes go to `temporary` (a name beside the target) and
// are flushed to the disk, the temporary gets `mode` when one is given, is renamed over the
// target, and the folder is flushed so that the new name lasts. A failure before the rename
// removes the temporary.
[[nodiscard]] std::expected<void, ReplaceFailure> replace_file(
    const std::filesystem::path& target, std::string_view bytes,
    const std::filesystem::path& temporary, std::optional<std::filesystem::perms> mode = {});

// The same with a copy of the file `source` (its mode copied too) as the new content; when
// `executable`, the copy may also be run wherever it may be read.
[[nodiscard]] std::expected<void, ReplaceFailure> replace_file_with_copy(
    const std::filesystem::path& target, const std::filesystem::path& source,
    const std::filesystem::path& temporary, bool executable);

}  // namespace tessovar::platform
