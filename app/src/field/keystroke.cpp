/*
 * Turns Qt key events into the key map's notation and decides whether a press inserts its text.
 * keystroke names the key first and returns an empty string when key_name has none, so a press of
 * modifiers alone never names anything. Only a named key gets the held modifiers as prefixes, in
 * the fixed order ctrl, alt, shift, cmd. types_text looks only at the event's text and modifiers,
 * never at key_name.
 */
#include "app/src/field/keystroke.hpp"

#include <QString>

namespace tessovar::app::field {

namespace {

// Letters and F-keys are named by their distance from the first Qt code of their run. For example,
// Key_F3 gives "f" plus 3, which is "f3". This relies on Qt's letter, digit and F1 to F12 codes
// each being contiguous.
std::string key_name(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return std::string(1, static_cast<char>('0' + (key - Qt::Key_0)));
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        // Appended rather than "f" + ...: GCC 12 at -O3 sees a false overlap in operator+.
        std::string name = "f";
        name += std::to_string(key - Qt::Key_F1 + 1);
        return name;
    }
    switch (key) {
        case Qt::Key_Backspace:
            return "backspace";
        case Qt::Key_Delete:
            return "delete";
        case Qt::Key_Left:
            return "left";
        case Qt::Key_Right:
            return "right";
        case Qt::Key_Up:
            return "up";
        case Qt::Key_Down:
            return "down";
        case Qt::Key_Home:
            return "home";
        case Qt::Key_End:
            return "end";
        case Qt::Key_PageUp:
            return "pageup";
        case Qt::Key_PageDown:
            return "pagedown";
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return "enter";
        case Qt::Key_Escape:
            return "escape";
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return "tab";
        case Qt::Key_Space:
            return "space";
        case Qt::Key_Insert:
            return "insert";
        // Any other key has no name, so keystroke returns empty and no binding matches it.
        default:
            return {};
    }
}

}  // namespace

std::string keystroke(const QKeyEvent& event) {
    std::string key = key_name(event.key());
    if (key.empty()) {
        return key;
    }
    Qt::KeyboardModifiers held = event.modifiers();
    std::string name;
    if (held & Qt::ControlModifier) {
        name += "ctrl-";
    }
    if (held & Qt::AltModifier) {
        name += "alt-";
    }
    // Shift+Tab arrives as Backtab with Shift already applied.
    if ((held & Qt::ShiftModifier) || event.key() == Qt::Key_Backtab) {
        // Shift is written only once even when it is held with Backtab. For example,
        // Ctrl+Shift+Tab gives "ctrl-shift-tab".
        name += "shift-";
    }
    if (held & Qt::MetaModifier) {
        name += "cmd-";
    }
    name += key;
    return name;
}

bool types_text(const QKeyEvent& event) {
    const QString text = event.text();
    if (text.isEmpty()) {
        return false;
    }
    // Only Ctrl, Alt and Meta matter here. Shift is masked out, so shifted capitals still type.
    // One of the three held alone blocks typing, while a pair such as Ctrl with Alt passes.
    Qt::KeyboardModifiers held =
        event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held == Qt::ControlModifier || held == Qt::AltModifier || held == Qt::MetaModifier) {
        return false;
    }
    // Every code point must be printable. The control text that keys like Tab or Enter carry is
    // therefore never inserted.
    for (char32_t c : text.toUcs4()) {
        if (!QChar::isPrint(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace tessovar::app::field
