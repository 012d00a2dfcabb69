#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/temp_dir.hpp"

namespace tessovar::testing {

// Waits until `done()` holds, looking every 10 ms, for at most `limit`; says whether it held.
// For what another process or thread brings about in its own time; the limit only keeps a
// broken run from hanging.
template <class Predicate>
bool eventually(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The text of a file another process writes whole, once it is there; empty when it never is.
inline std::string text_when_written(const std::filesystem::path& file,
                                     std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return eventually([&] { return std::filesystem::exists(file); }, limit) ? read_text(file)
                                                                            : std::string();
}

}  // namespace tessovar::testing
