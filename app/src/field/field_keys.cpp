/*
 * Maps the field's keystroke names to its editing actions and each action to its name in the key
 * map. The constant table kBindings is the only list: key_bindings hands it out in registration
 * order, and action_for_key searches it through find_binding, so adding a binding means one entry
 * there and, for a new action, a case in action_name.
 */
#include "app/src/field/field_keys.hpp"

#include <array>

namespace tessovar::app::field {

namespace {

// Each of the twelve actions appears in exactly one entry, and no keystroke name is listed twice.
constexpr std::array kBindings{
    KeyBinding{"backspace", Action::Backspace},
    KeyBinding{"delete", Action::Delete},
    KeyBinding{"left", Action::Left},
    KeyBinding{"right", Action::Right},
    KeyBinding{"shift-left", Action::SelectLeft},
    KeyBinding{"shift-right", Action::SelectRight},
    KeyBinding{"home", Action::Home},
    KeyBinding{"end", Action::End},
    KeyBinding{"ctrl-a", Action::SelectAll},
    KeyBinding{"ctrl-v", Action::Paste},
    KeyBinding{"ctrl-c", Action::Copy},
    KeyBinding{"ctrl-x", Action::Cut},
};

}  // namespace

std::span<const KeyBinding> key_bindings() {
    return kBindings;
}

std::string_view action_name(Action action) {
    switch (action) {
        case Action::Backspace:
            return "field::Backspace";
        case Action::Delete:
            return "field::Delete";
        case Action::Left:
            return "field::Left";
        case Action::Right:
            return "field::Right";
        case Action::SelectLeft:
            return "field::SelectLeft";
        case Action::SelectRight:
            return "field::SelectRight";
        case Action::Home:
            return "field::Home";
        case Action::End:
            return "field::End";
        case Action::SelectAll:
            return "field::SelectAll";
        case Action::Paste:
            return "field::Paste";
        case Action::Copy:
            return "field::Copy";
        case Action::Cut:
            return "field::Cut";
    }
    // Reached only for a value outside the enum's named cases; that value gets an empty name.
    return {};
}

std::optional<Action> action_for_key(std::string_view keystroke) {
    return find_binding(key_bindings(), keystroke);
}

}  // namespace tessovar::app::field
