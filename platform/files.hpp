#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace tessovar::platform {

using Status = std::expected<void, std::error_code>;

// Moves `from` over `to` in one step, replacing a file that is already there.
[[nodiscard]] Status rename_replace(const std::filesystem::path& from,
                                    const std::filesystem::path& to);

// Swaps two existing entries (folders or files) in one step, so that neither name is missing
// at any moment. Where the system or the file system has no such operation the result is
// std::errc::not_supported or the system's own refusal, and the caller falls back on renames.
[[nodiscard]] Status exchange(const std::filesystem::path& a, const std::filesystem::path& b);

// Removes one file or link (never a folder, never what a link points to). Read-only files go
// too: on Windows that means clearing the read-only attribute first.
[[nodiscard]] Status remove_file(const std::filesystem::path& path);

// An open file of the operating system, owned: closed when the object goes away.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(std::intptr_t handle) : handle_(handle) {}
    FileHandle(FileHandle&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    std::intptr_t get() const { return handle_; }
    bool ok() const { return handle_ >= 0; }
    // Closes now, so that a failing close (a late write error on some file systems) is seen.
    [[nodiscard]] Status close();

private:
    std::intptr_t handle_ = -1;  // a descriptor, or a Windows HANDLE
};

// A file opened for reading in chunks.
class InputFile {
public:
    [[nodiscard]] static std::expected<InputFile, std::error_code> open(
        const std::filesystem::path& path);

    // Fills up to `size` bytes; 0 at the end of the file.
    [[nodiscard]] std::expected<std::size_t, std::error_code> read(char* buffer, std::size_t size);

private:
    explicit InputFile(FileHandle file) : file_(std::move(file)) {}
    FileHandle file_;
};

// A file created (or truncated) for writing, flushed to the disk by `finish`.
class OutputFile {
public:
    [[nodiscard]] static std::expected<OutputFile, std::error_code> create(
        const std::filesystem::path& path);
    // Opens `path` for writing after what it holds (creating it when missing).
    [[nodiscard]] static std::expected<OutputFile, std::error_code> open_end(
        const std::filesystem::path& path);

    [[nodiscard]] Status write(std::string_view bytes);
    // Flushes the content to the disk and closes the file.
    [[nodiscard]] Status finish();

private:
    explicit OutputFile(FileHandle file) : file_(std::move(file)) {}
    FileHandle file_;
};

// Removes a folder with everything in it, links as entries (never what they point to). Sealed
// (read-only) files go too, and on Windows without unsealing their other names.
[[nodiscard]] Status remove_tree(const std::filesystem::path& path);

// Creates `link` as a second name of the existing file `target`.
[[nodiscard]] Status hard_link(const std::filesystem::path& target,
                               const std::filesystem::path& link);

// The file system's unit of allocation at `folder`: every file takes a whole number of them on
// the disk, however short (statvfs's fragment size; a cluster on Windows).
[[nodiscard]] std::expected<std::uint64_t, std::error_code> allocation_unit(
    const std::filesystem::path& folder);

// Reads a whole file into memory.
[[nodiscard]] std::expected<std::string, std::error_code> read_file(
    const std::filesystem::path& path);

// Reads a whole regular file of at most `limit` bytes, for small files that anyone may have
// put there. The open never blocks, so a FIFO or a device in the file's place is refused at
// once: a folder gives errc::is_a_directory, anything else that is not a regular file
// errc::invalid_argument, and a longer file errc::file_too_large, before more than `limit`
// bytes are held in memory.
[[nodiscard]] std::expected<std::string, std::error_code> read_regular_file(
    const std::filesystem::path& path, std::size_t limit);

// Creates or truncates `path`, writes `bytes` and flushes them to the disk before returning,
// so that a rename that follows can never expose a short file after a power loss.
[[nodiscard]] Status write_file_synced(const std::filesystem::path& path, std::string_view bytes);

// Adds `bytes` at the end of `path`, creating the file when it is missing (never its folder),
// in one write through a handle opened for appending only: processes and threads that append
// to the same file at once never split each other's bytes. Nothing is flushed to the disk.
[[nodiscard]] Status append_file(const std::filesystem::path& path, std::string_view bytes);

// Creates `path`, which must not exist yet, readable by its owner only, and writes `bytes`
// (for secrets: an existing file is never overwritten).
[[nodiscard]] Status write_new_private_file(const std::filesystem::path& path,
                                            std::string_view bytes);

// Flushes an already written file's content to the disk.
[[nodiscard]] Status sync_file(const std::filesystem::path& path);

// Flushes a folder's entries (names created, renamed or removed in it) to the disk: after a
// rename, the new name survives a power loss only once its folder is synced.
[[nodiscard]] Status sync_folder(const std::filesystem::path& folder);

// Copies a regular file's content and permission bits over `to`, letting the kernel move the
// bytes (copy offload, or a reflink where the file system has one) instead of user space.
[[nodiscard]] Status copy_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies a regular file's content and permission bits to `to`, which must not exist yet: an
// existing entry, a link included, is never written through (std::errc::file_exists). The
// copy is flushed to the disk.
[[nodiscard]] Status copy_new_file(const std::filesystem::path& from,
                                   const std::filesystem::path& to);

// Lets everyone read the file and nobody write it: r--r--r--, or r-xr-xr-x when `executable`.
// On Windows this is the read-only attribute, and the execute bit has no meaning there; removing
// such a file or renaming another over it then needs the attribute cleared first.
[[nodiscard]] Status make_read_only(const std::filesystem::path& path, bool executable);

// Gives the file the execute permission for everyone who may read it (no-op where the
// system has no such bit).
[[nodiscard]] Status make_executable(const std::filesystem::path& path);

// Whether a rename may replace the file of a running program. POSIX systems allow it (the
// program keeps its open file); Windows refuses, but lets the running file be renamed away.
#ifdef _WIN32
inline constexpr bool kRenameOverRunningProgram = false;
#else
inline constexpr bool kRenameOverRunningProgram = true;
#endif

// The operating system's own text for an error code.
std::string error_text(std::error_code code);

// Whether a write failed because the disk (or the user's quota on it) is full.
bool is_disk_full(std::error_code code);

}  // namespace tessovar::platform

namespace tessovar::platform {

// A path as the user should see it: the platform's native form and separator, as UTF-8.
std::string path_text(const std::filesystem::path& path);

// A path from UTF-8 text on every platform (on Windows a plain std::string would be read in the
// system's ANSI code page), and a path's text as UTF-8 (the inverse). On POSIX systems a name
// that is not valid Unicode keeps its bytes both ways. Windows names are UTF-16 and may hold a
// lone surrogate, which UTF-8 cannot carry: there such a unit, or bytes that are not UTF-8, become
// U+FFFD, where the standard library's conversions would throw.
#ifdef _WIN32
std::filesystem::path utf8_path(std::string_view text);
std::string utf8_text(const std::filesystem::path& path);
#else
inline std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(std::string(text));
}
inline std::string utf8_text(const std::filesystem::path& path) {
    return path.native();
}
#endif

}  // namespace tessovar::platform
