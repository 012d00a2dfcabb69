#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessovar::platform {

// What a shortcut to the installed launcher points at.
struct ShortcutTarget {
    std::string name;              // the shortcut's name, "TESSOVAR"
    std::filesystem::path target;  // the installed launcher
    std::filesystem::path dir;     // its folder, the working folder
    std::string_view icon_png;     // a square picture for desktops that take their own icons
};

struct ShortcutError {
    enum class Kind {
        CannotStart,  // the helper that makes shortcuts could not be started
        Failed,       // the shortcuts could not be written
    };
    Kind kind;
    std::string text;  // the system's or the helper's own description
};

// Creates or replaces the launcher's shortcuts on the desktop and in the system's list of
// programs (the Start menu's Programs folder; the applications menu elsewhere).
[[nodiscard]] std::expected<void, ShortcutError> create_shortcuts(const ShortcutTarget& shortcut);

}  // namespace tessovar::platform
