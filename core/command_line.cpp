/*
 * Reads the launcher's start options from its argument words, and both functions skip args[0].
 */
#include "core/command_line.hpp"

#include <algorithm>

namespace tessovar::core {

std::optional<std::string> root_option(std::span<const std::string> args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--root") {
            // Only the first "--root" counts, and the next word is taken as is, so "--root
            // --installed" yields "--installed".
            if (i + 1 < args.size()) {
                return args[i + 1];
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool installed_flag(std::span<const std::string> args) {
    return args.size() > 1 && std::find(args.begin() + 1, args.end(), "--installed") != args.end();
}

}  // namespace tessovar::core
