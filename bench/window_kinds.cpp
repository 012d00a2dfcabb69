/*
 * Maps each WindowKind to its command-line name through kWindowNames and back, where a name
 * matches only among the kinds one benchmark offers.
 */
#include "bench/window_kinds.hpp"

namespace tessovar::bench {

const char* window_name(WindowKind kind) {
    for (const WindowName& window : kWindowNames) {
        if (window.kind == kind) {
            return window.name;
        }
    }
    // Empty for a kind the table lacks.
    return "";
}

std::optional<WindowKind> window_kind(std::string_view name, std::span<const WindowKind> kinds) {
    for (WindowKind kind : kinds) {
        if (name == window_name(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

}  // namespace tessovar::bench
