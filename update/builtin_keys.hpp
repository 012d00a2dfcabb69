#pragma once

#include <string_view>

namespace tessovar::update {

// The release keys text compiled into this build.
std::string_view builtin_release_keys();

}  // namespace tessovar::update
