#pragma once

#include <string_view>

// The maker's tool, as both its own usage and the launcher's empty-library notice give it.
namespace tessovar::core {

// The command that puts a built game into a library.
inline constexpr std::string_view kAddCommand =
    "tessovar-tool add BUILD_DIR --root LIBRARY --id ID --run FILE";

}  // namespace tessovar::core
