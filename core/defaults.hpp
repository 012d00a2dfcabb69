#pragma once

#include <string_view>

#include "update/product.hpp"

// The launcher's built-in addresses, kept together so that a rebranded build changes one file.
namespace tessovar::core {

// Where updates come from unless launcher.cfg says otherwise.
inline constexpr std::string_view kBuiltinFeed = "https://updates.tessovar.games";

// The host of kBuiltinFeed, offered as the example in address messages.
inline constexpr std::string_view kBuiltinFeedHost = "updates.tessovar.games";

// The friends' game server whose status card the launcher shows.
inline constexpr std::string_view kBuiltinServer = "play.tessovar.games";

// The folder under which an update server keeps this launcher's files.
inline constexpr std::string_view kProductWord = update::kProductWord;

static_assert(kBuiltinFeed.size() == 30);
static_assert(kBuiltinServer.size() == 19);
static_assert(kBuiltinFeed.starts_with("https://") && kBuiltinFeed.substr(8) == kBuiltinFeedHost);

}  // namespace tessovar::core
