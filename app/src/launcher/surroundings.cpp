#include "app/src/launcher/surroundings.hpp"

#include "app/src/exit.hpp"
#include "update/builtin_keys.hpp"

namespace tessovar::app::launcher {

Surroundings Surroundings::of_this_process(std::filesystem::path exe_path,
                                           std::optional<std::filesystem::path> root_option) {
    return {
        .release_keys = std::string(update::builtin_release_keys()),
        .exe_path = std::move(exe_path),
        .ca_file = std::nullopt,
        .now = [] { return std::chrono::system_clock::now(); },
        .exit = [] { exit_after_writes(); },
        .root_option = std::move(root_option),
    };
}

}  // namespace tessovar::app::launcher
