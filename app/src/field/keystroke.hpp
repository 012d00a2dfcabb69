#pragma once

#include <QKeyEvent>

#include <string>

namespace tessovar::app::field {

// A key press in the key map's notation: modifiers in the order ctrl, alt, shift, cmd, then the
// key, joined by "-" ("shift-left", "ctrl-a", "enter"). Empty for a key without a name there, so
// it matches no binding. Keypad arrows count as arrows.
std::string keystroke(const QKeyEvent& event);

// Whether a key press types its text: printable characters without Ctrl, Alt or Cmd held alone
// (Ctrl with Alt is AltGr on Windows, which types).
bool types_text(const QKeyEvent& event);

}  // namespace tessovar::app::field
