#pragma once

#include <optional>
#include <span>
#include <string_view>

// The text field's twelve editing actions and the keys that fire them.
namespace tessovar::app::field {

enum class Action {
    Backspace,
    Delete,
    Left,
    Right,
    SelectLeft,
    SelectRight,
    Home,
    End,
    SelectAll,
    Paste,
    Copy,
    Cut,
};

// The key context the bindings live in; keys it does not bind go on to the enclosing context.
inline constexpr std::string_view kKeyContext = "Field";

// One row of the table: a keystroke written as modifiers and key joined by "-" ("shift-left",
// "ctrl-a"; modifiers in the order ctrl, alt, shift, cmd) and the action it fires.
struct KeyBinding {
    std::string_view key;
    Action action;
};

// The bindings in the order they are registered.
std::span<const KeyBinding> key_bindings();

// The action's name in the key map, such as "field::SelectAll".
std::string_view action_name(Action action);

// The action bound to a keystroke, if the field binds it.
std::optional<Action> action_for_key(std::string_view keystroke);

}  // namespace tessovar::app::field
