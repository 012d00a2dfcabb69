#pragma once

#include <expected>
#include <string>

#include "tools/tool/args.hpp"
#include "update/updater.hpp"

namespace tessovar::tool {

// The updater the check and update commands share: --feed, --channel, --keys and --ca.
std::expected<update::Updater, std::string> updater_from(const Args& args);

}  // namespace tessovar::tool
