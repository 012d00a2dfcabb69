#pragma once

#include <span>
#include <string>

namespace tessovar::tool {

// Each command takes the arguments after its name and returns the process status.
int add_command(std::span<const std::string> args);
int hash_command(std::span<const std::string> args);
int launch_command(std::span<const std::string> args);
int list_command(std::span<const std::string> args);

}  // namespace tessovar::tool
