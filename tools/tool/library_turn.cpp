/*
 * Turns the --lock-wait option into a duration and wraps library::lock_library so that a command
 * which must wait for another process says so on standard error. take_library_turn_if_there calls
 * take_library_turn only when root is an existing folder and otherwise returns an empty optional,
 * so a missing library is never created just to hold a lock file.
 */
#include "tools/tool/library_turn.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstdio>

#include "library/file_ops.hpp"
#include "platform/files.hpp"

namespace tessovar::tool {

std::expected<std::chrono::seconds, std::string> lock_wait(const Args& args) {
    auto text = args.value("--lock-wait");
    if (!text) {
        return library::kLibraryLockWait;
    }
    unsigned seconds = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), seconds);
    // Rejects empty text and parse errors. It also rejects trailing characters, since "15s" stops
    // end before the s, values too large for unsigned, and anything above 3600. "0" is accepted,
    // meaning no wait.
    if (text->empty() || error != std::errc() || end != text->data() + text->size() ||
        seconds > 3600) {
        return std::unexpected("--lock-wait принимает целое число секунд от 0 до 3600");
    }
    return std::chrono::seconds(seconds);
}

std::expected<library::LibraryLock, std::string> take_library_turn(
    const std::filesystem::path& root, std::string_view command, std::chrono::seconds wait) {
    // The lambda prints the waiting notice with the command name, the library path and the limit
    // in seconds, and flushes so the notice appears before the wait starts.
    auto lock = library::lock_library(root, wait, [&] {
        fmt::print(stderr, "tessovar-tool {}: библиотека {} занята другим процессом; жду до {} с\n",
                   command, platform::path_text(root), wait.count());
        std::fflush(stderr);
    });
    if (!lock) {
        return std::unexpected(lock.error().message());
    }
    return std::move(*lock);
}

std::expected<std::optional<library::LibraryLock>, std::string> take_library_turn_if_there(
    const std::filesystem::path& root, std::string_view command, std::chrono::seconds wait) {
    // Stays empty when root is not a folder, which callers must tell apart from a taken lock.
    std::optional<library::LibraryLock> turn;
    if (library::is_folder(root)) {
        auto taken = take_library_turn(root, command, wait);
        if (!taken) {
            return std::unexpected(std::move(taken.error()));
        }
        turn.emplace(std::move(*taken));
    }
    return turn;
}

}  // namespace tessovar::tool
