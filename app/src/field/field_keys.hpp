#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "app/src/key_table.hpp"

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

using KeyBinding = app::KeyBinding<Action>;

// The bindings in the order they are registered.
std::span<const KeyBinding> key_bindings();

// The action's name in the key map, such as "field::SelectAll".
std::string_view action_name(Action action);

// The action bound to a keystroke, if the field binds it.
std::optional<Action> action_for_key(std::string_view keystroke);

}  // namespace tessovar::app::field
