#include "library/json_io.hpp"

#include "library/write_guard.hpp"
#include "platform/files.hpp"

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
    temporary.replace_extension("json.tmp");
    // Flushed before the rename: otherwise a power loss could leave an empty record behind.
    if (auto written = platform::write_file_synced(temporary, text); !written) {
        return std::unexpected(LibraryError::io(temporary, written.error()));
    }
    if (auto renamed = platform::rename_replace(temporary, path); !renamed) {
        return std::unexpected(LibraryError::io(path, renamed.error()));
    }
    return {};
}

}  // namespace tessovar::library
