#pragma once

#include <span>
#include <string>

namespace tessovar::tool {

// Each command takes the arguments after its name and returns the process status.
int list_command(std::span<const std::string> args);

}  // namespace tessovar::tool
