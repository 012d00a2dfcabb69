#pragma once

#include "app/src/assets.hpp"

namespace tessovar::app::widgets {

// The store over the pictures compiled into the program (this library's Qt resources, kept
// uncompressed so the store can point straight at them).
AssetStore builtin_assets();

}  // namespace tessovar::app::widgets
