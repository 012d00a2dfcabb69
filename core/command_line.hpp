#pragma once

#include <optional>
#include <span>
#include <string>

namespace tessovar::app {

// The argument after the first "--root" (the program name, args[0], is skipped); nothing when
// "--root" is absent or last.
std::optional<std::string> root_option(std::span<const std::string> args);

// Whether "--installed" appears anywhere after the program name.
bool installed_flag(std::span<const std::string> args);

}  // namespace tessovar::app
