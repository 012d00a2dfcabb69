#include "app/src/launcher/surroundings.hpp"

#include "app/src/exit.hpp"
#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "update/builtin_keys.hpp"

namespace tessovar::app::launcher {

namespace {

// An update server with a certificate of a private authority (an admin's own server, the
// tests' servers) names that authority's certificates in TESSOVAR_CA_FILE. What comes from the
// server is still proven by the release keys' signatures, whichever certificates are trusted.
std::optional<std::filesystem::path> ca_file_of_environment() {
    auto named = platform::env("TESSOVAR_CA_FILE");
    if (!named || named->empty()) {
        return std::nullopt;
    }
    return platform::utf8_path(*named);
}

}  // namespace

Surroundings Surroundings::of_this_process(std::filesystem::path exe_path,
                                           std::optional<std::filesystem::path> root_option) {
    return {
        .release_keys = std::string(update::builtin_release_keys()),
        .exe_path = std::move(exe_path),
        .ca_file = ca_file_of_environment(),
        .now = [] { return std::chrono::system_clock::now(); },
        .exit = [] { exit_after_writes(); },
        .root_option = std::move(root_option),
    };
}

}  // namespace tessovar::app::launcher
