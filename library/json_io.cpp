/*
 * Moves record text between disk and memory, turning platform failures into LibraryError values
 * that name the path; a write goes first to a sibling temporary file that platform::replace_file
 * then puts in place of the record.
 */
#include "library/json_io.hpp"

#include "library/write_guard.hpp"
#include "platform/files.hpp"
#include "platform/replace_file.hpp"

namespace tessovar::library {

std::expected<std::string, LibraryError> read_record_text(const std::filesystem::path& path) {
    auto text = platform::read_file(path);
    if (!text) {
        return std::unexpected(LibraryError::io(path, text.error()));
    }
    return std::move(*text);
}

std::expected<void, LibraryError> write_record_text(const std::filesystem::path& path,
                                                    std::string_view text) {
    WriteGuard guard;
    std::filesystem::path temporary = path;
    // For example, versions/a.json becomes versions/a.json.tmp, beside the record.
    temporary.replace_extension("json.tmp");
    if (auto replaced = platform::replace_file(path, text, temporary); !replaced) {
        // The path comes from the failure itself, so it may name the temporary file rather than
        // `path`.
        return std::unexpected(LibraryError::io(replaced.error().path, replaced.error().code));
    }
    return {};
}

}  // namespace tessovar::library
