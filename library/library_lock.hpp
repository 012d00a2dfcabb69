#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>

#include "library/error.hpp"
#include "platform/file_lock.hpp"

namespace tessovar::library {

// How long a writer waits for another process to finish with the library before it gives up.
inline constexpr std::chrono::seconds kLibraryLockWait{15};

// The right to write the library at a root: writers in different processes (two launchers, the
// launcher and the tool) take turns, so that one's pruning never removes the other's staging
// files. Held by one thread; that thread may take it again for the same root (the inner lock
// is free and changes nothing), any other holder waits.
class LibraryLock {
public:
    LibraryLock(LibraryLock&& other) noexcept;
    LibraryLock& operator=(LibraryLock&&) = delete;
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;
    ~LibraryLock();

private:
    friend std::expected<LibraryLock, LibraryError> lock_library(const std::filesystem::path&,
                                                                 std::chrono::milliseconds,
                                                                 const std::function<void()>&);
    explicit LibraryLock(std::optional<platform::FileLock> file) : file_(std::move(file)) {}

    std::optional<platform::FileLock> file_;  // empty for a lock taken again by its thread
    bool counted_ = true;
};

// The lock file at the library's root.
std::filesystem::path library_lock_path(const std::filesystem::path& root);

// Takes the library's lock, creating the root when it is missing. While another holder has
// it, checks again every 50 ms for up to `wait` (`on_wait`, when given, is told once that the
// wait began), then fails with "ROOT: библиотека занята другим процессом".
[[nodiscard]] std::expected<LibraryLock, LibraryError> lock_library(
    const std::filesystem::path& root, std::chrono::milliseconds wait,
    const std::function<void()>& on_wait = {});

}  // namespace tessovar::library
