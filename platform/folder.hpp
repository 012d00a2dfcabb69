#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files.hpp"

namespace tessovar::platform {

// What a folder entry is in itself: a link is a link, whatever it points to.
enum class EntryKind { File, Folder, Link, Other };

struct FolderEntry {
    std::string name;
    EntryKind kind;

    bool operator==(const FolderEntry&) const = default;
};

// Where a failed file copy went wrong: reading the source or writing the copy.
struct CopyFailure {
    std::error_code code;
    bool in_source = false;
};

class Folder;

// Copies the entry `name` of `from` to a new file `name` of `to` (which must not exist yet) when
// it is a regular file: content, permission bits and times. Writing the copy to the disk is
// started, not waited for: `Folder::sync_file_system` waits for a whole tree at once. The
// source is opened without following a link and without waiting for a writer, so a link or a
// FIFO is never read; when the entry turns out not to be a regular file, nothing is created and
// its kind is returned instead of File.
[[nodiscard]] std::expected<EntryKind, CopyFailure> copy_regular_file(const Folder& from,
                                                                      const std::string& name,
                                                                      const Folder& to);

// A folder held open. Its entries are reached through the handle and never through a link, so
// a walk from folder to folder stays inside the tree it started in, even when an entry is
// swapped for a link while the walk runs.
class Folder {
public:
    // Opens an existing folder. A link naming it is followed: where a walk starts is the
    // caller's choice; only what it meets on the way is never followed.
    [[nodiscard]] static std::expected<Folder, std::error_code> open(
        const std::filesystem::path& path);
    // Creates a folder that must not exist yet (its parent must) and opens it.
    [[nodiscard]] static std::expected<Folder, std::error_code> create(
        const std::filesystem::path& path);

    // The entries, sorted by name bytes, without "." and "..".
    [[nodiscard]] std::expected<std::vector<FolderEntry>, std::error_code> entries() const;
    // Opens the sub-folder `name`; a link of that name is refused.
    [[nodiscard]] std::expected<Folder, std::error_code> open_folder(const std::string& name) const;
    // Creates the sub-folder `name`, which must not exist yet, and opens it.
    [[nodiscard]] std::expected<Folder, std::error_code> create_folder(
        const std::string& name) const;
    // The text a link holds, unresolved.
    [[nodiscard]] std::expected<std::string, std::error_code> read_link(
        const std::string& name) const;
    // Creates the link `name` holding `target`; `name` must not exist yet.
    [[nodiscard]] Status create_link(const std::string& name, const std::string& target) const;
    // Gives this folder the access and last-write times of `other`.
    [[nodiscard]] Status take_times_of(const Folder& other) const;
    // Flushes everything written to the file system that holds this folder to the disk, and
    // waits for it: after copying a tree, one wait for all of its files and folders lets the
    // disk work on them together instead of one after another.
    [[nodiscard]] Status sync_file_system() const;

private:
    friend std::expected<EntryKind, CopyFailure> copy_regular_file(const Folder&,
                                                                   const std::string&,
                                                                   const Folder&);
    explicit Folder(FileHandle handle, std::filesystem::path path = {})
        : handle_(std::move(handle)), path_(std::move(path)) {}
    FileHandle handle_;
    // Where the folder was opened; only for systems that cannot always tell it from the handle.
    std::filesystem::path path_;
};

}  // namespace tessovar::platform
