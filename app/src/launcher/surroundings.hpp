#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tessovar::app::launcher {

// What the launcher takes from the world around it, handed in so tests can give their own.
struct Surroundings {
    // The release keys text updates are checked against.
    std::string release_keys;
    // The running launcher's file; empty when the system cannot tell.
    std::filesystem::path exe_path;
    // Certificates to trust instead of the system's (tests and local update servers).
    std::optional<std::filesystem::path> ca_file;
    // The clock that ages the worlds.
    std::function<std::chrono::system_clock::time_point()> now;
    // Ends this process; the real one never returns.
    std::function<void()> exit;
    // The data folder the command line named ("--root"), made absolute; a relaunch passes it on.
    std::optional<std::filesystem::path> root_option;

    // The running program's: the built-in keys, its own file (as the system told it), the
    // certificates TESSOVAR_CA_FILE names (the system's when it is unset), the system clock, an
    // exit that waits briefly for library writes, and the command line's data folder.
    static Surroundings of_this_process(std::filesystem::path exe_path,
                                        std::optional<std::filesystem::path> root_option);
};

}  // namespace tessovar::app::launcher
