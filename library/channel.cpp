/*
 * Maps each release channel to its lowercase name and back, with parse_channel trying the three
 * names in turn and matching case exactly.
 */
#include "library/channel.hpp"

namespace tessovar::library {

std::string_view channel_name(Channel channel) {
    switch (channel) {
        case Channel::Stable:
            return "stable";
        case Channel::Beta:
            return "beta";
        case Channel::Dev:
            return "dev";
    }
    // Reached only by a value outside the three enumerators, which reads as stable.
    return "stable";
}

std::optional<Channel> parse_channel(std::string_view name) {
    for (Channel channel : {Channel::Stable, Channel::Beta, Channel::Dev}) {
        if (channel_name(channel) == name) {
            return channel;
        }
    }
    return std::nullopt;
}

}  // namespace tessovar::library
