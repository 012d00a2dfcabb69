#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "app/src/key_table.hpp"
#include "app/src/launcher/state.hpp"

// The launcher's four key-bound actions and the transitions keys and clicks make on the state.
namespace tessovar::app::launcher {

enum class Action { Play, Next, Previous, Dismiss };

// The key context of the screen's root; keys it does not bind go on to the enclosing context.
inline constexpr std::string_view kKeyContext = "Launcher";

using KeyBinding = app::KeyBinding<Action>;

std::span<const KeyBinding> key_bindings();
// "launcher::Play" and so on.
std::string_view action_name(Action action);
std::optional<Action> action_for_key(std::string_view keystroke);

// What Play (Enter or the play button) does in a state, first rule first.
enum class PlayStep { Nothing, SaveFeed, Install, Download, Launch };
PlayStep play_step(const LauncherState& state);

// Next and Previous move the selection within the list; with the dialog open they do nothing
// at all and return false (no redraw).
bool select_next(LauncherState& state);
bool select_previous(LauncherState& state);

// Escape closes the dialog, else the menu, else the notice; it says which.
enum class Dismissed { Dialog, Menu, Notice };
Dismissed dismiss(LauncherState& state);

// A row of the version menu was clicked: it becomes the selection if it names a version; the
// menu closes either way.
void choose_row(LauncherState& state, std::size_t index);

// The update-server link: opens the warning when the link is offered; false otherwise.
bool open_dialog(LauncherState& state);

}  // namespace tessovar::app::launcher
