#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tessovar::app::launcher {

// The maker's command for putting a built game into a library; the empty-library notice
// quotes it.
inline constexpr const char* kAddCommand =
    "tessovar-tool add BUILD_DIR --root LIBRARY --id ID --run FILE";

// What start-up learned about the library: how many versions it lists and the notice to show.
struct LibraryView {
    bool opened = false;
    std::size_t version_count = 0;
    std::optional<std::string> error;   // shown in the error colour
    std::optional<std::string> advice;  // shown in the attention colour
};

// Opens the library at `root` (creating its folders) and lists its versions. Blocking: run it
// off the UI thread.
LibraryView read_library(const std::string& root);

}  // namespace tessovar::app::launcher
