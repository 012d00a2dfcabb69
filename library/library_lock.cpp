#include "library/library_lock.hpp"

#include <string>
#include <thread>

#include "platform/try.hpp"

namespace tessovar::library {

namespace fs = std::filesystem;

namespace {

// The library this thread holds the lock of, and how many of its locks are alive. A thread's
// own state: no other thread reads it.
thread_local fs::path held_root;
thread_local int held_count = 0;

class LockCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "library lock"; }
    std::string message(int) const override { return "библиотека занята другим процессом"; }
};

std::error_code busy() {
    static const LockCategory category;
    return {1, category};
}

bool is_read_only(std::error_code error) {
    return error == std::errc::permission_denied || error == std::errc::read_only_file_system;
}

}  // namespace

LibraryLock::LibraryLock(LibraryLock&& other) noexcept
    : file_(std::move(other.file_)), counted_(std::exchange(other.counted_, false)) {}

LibraryLock::~LibraryLock() {
    if (counted_ && --held_count == 0) {
        held_root.clear();
    }
}

fs::path library_lock_path(const fs::path& root) {
    return root / "library.lock";
}

std::expected<LibraryLock, LibraryError> lock_library(const fs::path& root,
                                                      std::chrono::milliseconds wait,
                                                      const std::function<void()>& on_wait) {
    if (held_count > 0 && held_root == root) {
        ++held_count;
        return LibraryLock(std::nullopt);
    }
    std::error_code error;
    fs::create_directories(root, error);
    TESSOVAR_TRY(io_at(root, error));
    const fs::path path = library_lock_path(root);
    auto start = std::chrono::steady_clock::now();
    bool told = false;
    for (;;) {
        auto taken = platform::FileLock::try_take(path);
        if (!taken && is_read_only(taken.error())) {
            // No lock file can be made where nothing can be written: whatever this process
            // goes on to write there fails with its own error, and reading needs no turn.
            if (held_count == 0) {
                held_root = root;
            }
            ++held_count;
            return LibraryLock(std::nullopt);
        }
        if (!taken) {
            return std::unexpected(LibraryError::io(path, taken.error()));
        }
        if (*taken) {
            if (held_count == 0) {
                held_root = root;
            }
            ++held_count;
            return LibraryLock(std::move(*taken));
        }
        if (std::chrono::steady_clock::now() - start >= wait) {
            return std::unexpected(LibraryError::io(root, busy()));
        }
        if (!told && on_wait) {
            on_wait();
        }
        told = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace tessovar::library
