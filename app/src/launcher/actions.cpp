/*
 * Binds four keys to the launcher's actions and makes the small state changes behind them and
 * behind menu and link clicks. Each function edits LauncherState in place. Each reports through
 * its return value whether to redraw, which step Play takes, or what was closed. None of them
 * starts background work.
 */
#include "app/src/launcher/actions.hpp"

#include <algorithm>
#include <array>

#include "app/src/launcher/texts.hpp"

namespace tessovar::app::launcher {

namespace {

constexpr std::array kBindings{
    KeyBinding{"enter", Action::Play},
    KeyBinding{"down", Action::Next},
    KeyBinding{"up", Action::Previous},
    KeyBinding{"escape", Action::Dismiss},
};

}  // namespace

std::span<const KeyBinding> key_bindings() {
    return kBindings;
}

std::string_view action_name(Action action) {
    switch (action) {
        case Action::Play:
            return "launcher::Play";
        case Action::Next:
            return "launcher::Next";
        case Action::Previous:
            return "launcher::Previous";
        case Action::Dismiss:
            return "launcher::Dismiss";
    }
    return "";
}

std::optional<Action> action_for_key(std::string_view keystroke) {
    return find_binding(key_bindings(), keystroke);
}

// Rules are tried in order. An open warning blocks Play, and an edit in progress saves the feed
// even when an install offer or update is pending.
PlayStep play_step(const LauncherState& state) {
    if (std::holds_alternative<Warning>(state.dialog)) {
        return PlayStep::Nothing;
    }
    if (std::holds_alternative<Editing>(state.dialog)) {
        return PlayStep::SaveFeed;
    }
    if (state.offer) {
        return PlayStep::Install;
    }
    if (state.update_required()) {
        return PlayStep::Download;
    }
    if (state.downloading()) {
        return PlayStep::Nothing;
    }
    return PlayStep::Launch;
}

bool select_next(LauncherState& state) {
    if (state.dialog_open()) {
        return false;
    }
    if (!state.versions.empty()) {
        // The index is clamped to the last row: with three versions, index 2 stays 2. An empty
        // list leaves the index alone but still returns true.
        state.selected_index = std::min(state.selected_index + 1, state.versions.size() - 1);
    }
    return true;
}

bool select_previous(LauncherState& state) {
    if (state.dialog_open()) {
        return false;
    }
    // The bound check keeps an index already past the list from moving. With two versions, index 5
    // stays, since 4 is not below 2.
    if (state.selected_index > 0 && state.selected_index - 1 < state.versions.size()) {
        state.selected_index -= 1;
    }
    return true;
}

Dismissed dismiss(LauncherState& state) {
    if (state.dialog_open()) {
        state.dialog = Closed{};
        return Dismissed::Dialog;
    }
    if (state.menu_open) {
        state.menu_open = false;
        return Dismissed::Menu;
    }
    // With no dialog or menu open, Escape clears the notice and reports Notice even when there was
    // none.
    state.notice.reset();
    return Dismissed::Notice;
}

void choose_row(LauncherState& state, std::size_t index) {
    if (index < state.versions.size()) {
        state.selected_index = index;
    }
    state.menu_open = false;
}

bool open_dialog(LauncherState& state) {
    if (!feed_link_shown(state)) {
        return false;
    }
    state.menu_open = false;
    state.dialog = Warning{};
    return true;
}

}  // namespace tessovar::app::launcher
