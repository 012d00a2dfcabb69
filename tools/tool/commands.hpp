/*
 * Entry points of the tool's subcommands. The add, check, hash, keygen, sign, verify and launch
 * commands defined alongside return 0 on success, 1 when the operation fails and 2 for a malformed
 * command line.
 */
#pragma once

#include <span>
#include <string>

namespace tessovar::tool {

// Each command takes the arguments after its name and returns the process status.
int add_command(std::span<const std::string> args);
int check_command(std::span<const std::string> args);
int keygen_command(std::span<const std::string> args);
int publish_command(std::span<const std::string> args);
int sign_command(std::span<const std::string> args);
int update_command(std::span<const std::string> args);
int verify_command(std::span<const std::string> args);
int hash_command(std::span<const std::string> args);
int launch_command(std::span<const std::string> args);
int list_command(std::span<const std::string> args);
int repair_command(std::span<const std::string> args);
int status_command(std::span<const std::string> args);
int serve_status_command(std::span<const std::string> args);

}  // namespace tessovar::tool
