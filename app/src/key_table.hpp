#pragma once

#include <optional>
#include <span>
#include <string_view>

// A key context's bindings as a table, and the one lookup every context dispatches through.
namespace tessovar::app {

// One row: a keystroke written as modifiers and key joined by "-" ("shift-left", "ctrl-a";
// modifiers in the order ctrl, alt, shift, cmd) and the action it fires.
template <class Action>
struct KeyBinding {
    std::string_view key;
    Action action;
};

// The action a table binds to a keystroke; nothing lets the key go on to the enclosing context.
template <class Action>
std::optional<Action> find_binding(std::span<const KeyBinding<Action>> table,
                                   std::string_view keystroke) {
    for (const KeyBinding<Action>& binding : table) {
        if (binding.key == keystroke) {
            return binding.action;
        }
    }
    return std::nullopt;
}

}  // namespace tessovar::app
