#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/src/field/clipboard.hpp"
#include "app/src/field/field_keys.hpp"
#include "app/src/field/shaped_line.hpp"

// The single-line text field's state and editing rules, apart from any window: the item that
// draws it feeds it keys, clicks, input-method calls and what it painted.
namespace tessovar::app::field {

// A range of byte offsets into the text, `start` <= `end`, both on character boundaries.
struct Range {
    std::size_t start = 0;
    std::size_t end = 0;

    bool empty() const { return start == end; }
    std::size_t size() const { return end - start; }
    bool operator==(const Range&) const = default;
};

// A range counted in UTF-16 code units, the way the system input method counts.
struct Utf16Range {
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const Utf16Range&) const = default;
};

// What an operation changed, so the window can tell the input method to follow.
enum class Change { None, Selection, Text };

class FieldModel {
public:
    // The whole initial text starts selected, so typing replaces it.
    FieldModel(std::string_view text, std::string_view placeholder);

    // Always valid UTF-8: whatever comes in is decoded lossily.
    const std::string& text() const { return text_; }
    const std::string& placeholder() const { return placeholder_; }
    Range selection() const { return selection_; }
    // True when the caret sits at the selection's start.
    bool reversed() const { return reversed_; }
    std::size_t caret() const { return reversed_ ? selection_.start : selection_.end; }
    std::size_t anchor() const { return reversed_ ? selection_.end : selection_.start; }
    // The part of the text the input method is still composing.
    const std::optional<Range>& composing() const { return composing_; }
    bool dragging() const { return dragging_; }

    // Replaces the text and selects all of it; what was painted no longer applies.
    Change set_text(std::string_view text);
    void set_placeholder(std::string_view placeholder);

    // Runs one of the editing actions bound to keys.
    Change apply(Action action, Clipboard& clipboard);

    // The input method's side, in UTF-16 code units of the text.
    std::size_t to_utf16(std::size_t offset) const;
    std::size_t to_offset(std::size_t utf16) const;
    // Empty when the range is reversed, runs past the end or splits a character.
    std::string text_for_range(Utf16Range range) const;
    // The selection, with reversed() telling which end holds the caret.
    Utf16Range selected_range() const;
    std::optional<Utf16Range> composing_range() const;
    void unmark() { composing_.reset(); }
    // Replaces `range`, else the composing text, else the selection, and leaves a caret after
    // the new text with nothing composing.
    Change replace_text_in_range(std::optional<Utf16Range> range, std::string_view new_text);
    // Like replace_text_in_range, but the new text becomes the composing text; `new_selection`
    // is relative to the new text's start (the caret goes after it when there is none).
    Change replace_and_mark_text_in_range(std::optional<Utf16Range> range,
                                          std::string_view new_text,
                                          std::optional<Utf16Range> new_selection);
    // Selects from `anchor` to `caret`, both in UTF-16 units (the caret may come first).
    Change select_utf16(std::size_t anchor, std::size_t caret);
    // Where a range was painted; nothing unless the last paint showed the current text.
    std::optional<Bounds> bounds_for_range(Utf16Range range) const;
    // The UTF-16 offset under a point; nothing outside the painted text line.
    std::optional<std::size_t> character_index_for_point(double x, double y) const;

    // The mouse: a primary-button press (extending the selection when `extend`), movement while
    // the button is held, and its release wherever it happens.
    Change press(double x, bool extend);
    Change drag_to(double x);
    void release() { dragging_ = false; }

    // Records a paint: the line as shaped from the text (nothing while the placeholder shows)
    // and the rectangle of the text line.
    void remember_paint(std::optional<ShapedLine> line, Bounds bounds);
    const std::optional<ShapedLine>& last_line() const { return last_line_; }
    const std::optional<Bounds>& last_bounds() const { return last_bounds_; }
    // The caret offset nearest to an x position of the field; the end of the text when nothing
    // of the current text has been painted.
    std::size_t index_for_x(double x) const;

private:
    struct Snapshot {
        std::string text;
        Range selection;
        bool reversed = false;
    };

    Snapshot snapshot() const { return {text_, selection_, reversed_}; }
    Change change_since(const Snapshot& before) const;
    // The painted line, if it was shaped from the current text.
    const ShapedLine* current_line() const;
    void move_to(std::size_t offset);
    void select_to(std::size_t offset);
    // The range an input-method replacement acts on, clamped to the text and its boundaries.
    Range target(std::optional<Utf16Range> range) const;
    // Puts `new_text` (valid UTF-8) in place of `range` and returns where the new text ends.
    std::size_t splice(Range range, std::string_view new_text);
    // Replaces `range` and leaves a plain caret after the new text, nothing composing.
    void replace(Range range, std::string_view new_text);

    std::string text_;
    std::string placeholder_;
    Range selection_;
    bool reversed_ = false;
    std::optional<Range> composing_;
    std::optional<ShapedLine> last_line_;
    std::optional<Bounds> last_bounds_;
    bool dragging_ = false;
};

}  // namespace tessovar::app::field
