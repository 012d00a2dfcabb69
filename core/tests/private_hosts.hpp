#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessovar::core::testing {

// The addresses a hosts file's text gives `name`, in file order.
std::vector<std::string> hosts_addresses(std::string_view hosts_text, std::string_view name);

// The text of the system's hosts file; empty when there is none.
std::string system_hosts_text();

// Runs `work` in a child process whose /etc/hosts reads `hosts_text` (a private mount
// namespace, so nothing outside the child sees it) and returns what `work` produced. Nothing
// when the system does not allow private mounts (they need root), and on Windows, which has no
// such thing.
std::optional<std::string> with_private_hosts(std::string_view hosts_text,
                                              const std::function<std::string()>& work);

}  // namespace tessovar::core::testing
