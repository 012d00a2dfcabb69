/*
 * Replaces a file atomically by filling a temporary path beside it and renaming that over the
 * target, so the target is only ever old or new content whole. Both public functions pass
 * replace_with a fill step: one writes bytes and may set permissions, the other copies a source
 * file and may mark it executable. replace_with runs the fill, renames, then flushes the folder,
 * and reports the path of whichever step failed.
 */
#include "platform/replace_file.hpp"

#include <functional>

#include "platform/files.hpp"
#include "platform/try.hpp"

namespace tessovar::platform {

namespace fs = std::filesystem;

namespace {

// Fills `temporary` through `fill` (which leaves it flushed), then renames it over `target`
// and flushes the folder. A failure before the rename removes the temporary.
std::expected<void, ReplaceFailure> replace_with(const fs::path& target, const fs::path& temporary,
                                                 const std::function<Status()>& fill) {
    // Removal is best effort; its own result is ignored so the first error is the one reported.
    auto fail = [&](const fs::path& path, std::error_code code) {
        (void)remove_file(temporary);
        return std::unexpected(ReplaceFailure{path, code});
    };
    if (auto filled = fill(); !filled) {
        return fail(temporary, filled.error());
    }
    if (auto moved = rename_replace(temporary, target); !moved) {
        return fail(target, moved.error());
    }
    // A bare name such as "a.txt" has an empty parent, so the current folder "." is flushed
    // instead.
    fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    if (auto synced = sync_folder(folder); !synced) {
        // The rename already happened, so there is no temporary left to remove; only the folder
        // path is reported.
        return std::unexpected(ReplaceFailure{folder, synced.error()});
    }
    return {};
}

}  // namespace

std::expected<void, ReplaceFailure> replace_file(const fs::path& target, std::string_view bytes,
                                                 const fs::path& temporary,
                                                 std::optional<fs::perms> mode) {
    return replace_with(target, temporary, [&]() -> Status {
        TESSOVAR_TRY(write_file_synced(temporary, bytes));
        if (mode) {
            std::error_code error;
            // The error_code overload turns a permission failure into a returned Status instead of
            // an exception.
            fs::permissions(temporary, *mode, error);
            if (error) {
                return std::unexpected(error);
            }
        }
        return {};
    });
}

std::expected<void, ReplaceFailure> replace_file_with_copy(const fs::path& target,
                                                           const fs::path& source,
                                                           const fs::path& temporary,
                                                           bool executable) {
    return replace_with(target, temporary, [&]() -> Status {
        TESSOVAR_TRY(platform::copy_file(source, temporary));
        if (executable) {
            TESSOVAR_TRY(make_executable(temporary));
        }
        // The fill step must leave the temporary flushed before the rename, so the copy is synced
        // here.
        return sync_file(temporary);
    });
}

}  // namespace tessovar::platform
