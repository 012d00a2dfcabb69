#pragma once

#include <optional>
#include <span>
#include <string>

namespace tessovar::core {

// What the launcher's command line asks of its start. The words are UTF-8, as
// platform::command_line_arguments gives them on every system.

// The argument after the first "--root" (the program name, args[0], is skipped); nothing when
// "--root" is absent or last.
std::optional<std::string> root_option(std::span<const std::string> args);

// Whether "--installed" appears anywhere after the program name.
bool installed_flag(std::span<const std::string> args);

}  // namespace tessovar::core
