#include "platform/replace_file.hpp"

#include "platform/files.hpp"

namespace tessovar::platform {

namespace fs = std::filesystem;

std::expected<void, ReplaceFailure> replace_file(const fs::path& target, std::string_view bytes,
                                                 const fs::path& temporary,
                                                 std::optional<fs::perms> mode) {
    auto fail = [&](const fs::path& path, std::error_code code) {
        (void)remove_file(temporary);
        return std::unexpected(ReplaceFailure{path, code});
    };
    if (auto written = write_file_synced(temporary, bytes); !written) {
        return fail(temporary, written.error());
    }
    if (mode) {
        std::error_code error;
        fs::permissions(temporary, *mode, error);
        if (error) {
            return fail(temporary, error);
        }
    }
    if (auto moved = rename_replace(temporary, target); !moved) {
        return fail(target, moved.error());
    }
    fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    if (auto synced = sync_folder(folder); !synced) {
        return std::unexpected(ReplaceFailure{folder, synced.error()});
    }
    return {};
}

}  // namespace tessovar::platform
