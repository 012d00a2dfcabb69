#include "tools/tool/feed_args.hpp"

#include "tools/tool/signing.hpp"
#include "update/product.hpp"

namespace tessovar::tool {

std::expected<update::Updater, std::string> updater_from(const Args& args) {
    auto channel = library::parse_channel(args.value("--channel").value_or("stable"));
    if (!channel) {
        return std::unexpected("--channel must be stable, beta or dev");
    }
    auto keys = release_keys(args.value("--keys"));
    if (!keys) {
        return std::unexpected(keys.error());
    }
    update::Updater updater = update::new_updater(args.value("--feed").value_or(""),
                                                  update::kProductWord, *channel, *keys);
    if (auto ca = args.value("--ca")) {
        updater.ca_file = std::filesystem::path(*ca);
    }
    return updater;
}

}  // namespace tessovar::tool
