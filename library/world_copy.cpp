#include "library/world_copy.hpp"

#include "platform/files.hpp"
#include "platform/folder.hpp"
#include "platform/try.hpp"

namespace tessovar::library {

namespace fs = std::filesystem;
using platform::EntryKind;
using platform::Folder;

namespace {

// A folder on each side of the copy, with the paths that errors name.
struct Side {
    const Folder& folder;
    fs::path path;
};

Done copy_folder(const Side& from, const Side& to);

// An entry's path, for messages; names are UTF-8, which Windows paths do not read by default.
fs::path child(const fs::path& folder, const std::string& name) {
    return folder / platform::utf8_path(name);
}

Done copy_entry(const Side& from, const Side& to, const std::string& name, EntryKind kind) {
    switch (kind) {
        case EntryKind::File: {
            auto copied = platform::copy_regular_file(from.folder, name, to.folder);
            if (!copied) {
                const fs::path& side = copied.error().in_source ? from.path : to.path;
                return std::unexpected(LibraryError::io(child(side, name), copied.error().code));
            }
            if (*copied == EntryKind::File) {
                return {};
            }
            // Changed since the listing: copied as what it is now (never a file again).
            return copy_entry(from, to, name, *copied);
        }
        case EntryKind::Folder: {
            auto source = from.folder.open_folder(name);
            if (!source) {
                // Also when it was swapped for a link since the listing: never followed.
                return std::unexpected(LibraryError::io(child(from.path, name), source.error()));
            }
            auto target = to.folder.create_folder(name);
            if (!target) {
                return std::unexpected(LibraryError::io(child(to.path, name), target.error()));
            }
            return copy_folder({*source, child(from.path, name)}, {*target, child(to.path, name)});
        }
        case EntryKind::Link: {
            auto text = from.folder.read_link(name);
            if (!text) {
                return std::unexpected(LibraryError::io(child(from.path, name), text.error()));
            }
            if (auto made = to.folder.create_link(name, *text); !made) {
                return std::unexpected(LibraryError::io(child(to.path, name), made.error()));
            }
            return {};
        }
        case EntryKind::Other:
            return {};  // a FIFO, socket or device: skipped, see the header
    }
    return {};
}

// Copies the entries, then gives the copy the folder's times (creating entries changed them).
Done copy_folder(const Side& from, const Side& to) {
    auto entries = from.folder.entries();
    if (!entries) {
        return std::unexpected(LibraryError::io(from.path, entries.error()));
    }
    for (const platform::FolderEntry& entry : *entries) {
        TESSOVAR_TRY(copy_entry(from, to, entry.name, entry.kind));
    }
    TESSOVAR_TRY(io_at(to.path, to.folder.take_times_of(from.folder)));
    return {};
}

}  // namespace

Done copy_tree(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    TESSOVAR_TRY(io_at(to, error));
    auto source = Folder::open(from);
    if (!source) {
        return std::unexpected(LibraryError::io(from, source.error()));
    }
    auto target = Folder::create(to);
    if (!target) {
        return std::unexpected(LibraryError::io(to, target.error()));
    }
    if (auto copied = copy_folder({*source, from}, {*target, to}); !copied) {
        return copied;
    }
    TESSOVAR_TRY(io_at(to, target->sync_file_system()));
    return {};
}

}  // namespace tessovar::library
