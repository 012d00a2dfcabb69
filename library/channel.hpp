#pragma once

#include <optional>
#include <string_view>

namespace tessovar::library {

// The release channel a version comes from and a launcher follows.
enum class Channel { Stable, Beta, Dev };

// "stable", "beta" or "dev".
std::string_view channel_name(Channel channel);

std::optional<Channel> parse_channel(std::string_view name);

}  // namespace tessovar::library
