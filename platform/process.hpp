#pragma once

#include <filesystem>
#include <optional>

namespace tessovar::platform {

// Path of the running executable; nothing when the system cannot tell.
std::optional<std::filesystem::path> executable_path();

// Ends the process at once with `status`, without running static destructors (the UI
// framework may still be alive on the stack when the launcher decides to stop).
[[noreturn]] void exit_process(int status);

}  // namespace tessovar::platform
