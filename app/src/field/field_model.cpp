/*
 * Keeps the single-line field's state: UTF-8 text, the selection as byte offsets plus a direction
 * flag, the input method's composing range, and the geometry of the last painted line. Each public
 * mutator takes a snapshot first and ends with change_since, so callers learn whether the text
 * changed, only the selection changed, or nothing did. Offsets from the input method arrive in
 * UTF-16 units; they are turned into bytes with to_offset and snapped down to character starts by
 * target. Mouse hit-testing relies on the line handed over by remember_paint, and only while that
 * line's text still equals the current text.
 */
#include "app/src/field/field_model.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/unicode.hpp"

namespace tessovar::app::field {

namespace {

// The offset itself if it is on a character boundary, else the start of its character; past
// the end, the end.
std::size_t floor_boundary(std::string_view text, std::size_t offset) {
    // truncate_to_boundary gives back a prefix, and its size is the byte offset. In "aé" the é
    // takes bytes 1 to 3, so offset 2 becomes 1.
    return unicode::truncate_to_boundary(text, offset).size();
}

// The text's length in UTF-16 units: "aé" is 3 bytes but 2 units.
std::size_t utf16_length(std::string_view text) {
    return unicode::utf16_offset(text, text.size());
}

}  // namespace

// Invalid UTF-8 is replaced on the way in, so the byte offsets used below always fall in valid
// text. The whole text starts out selected.
FieldModel::FieldModel(std::string_view text, std::string_view placeholder)
    : text_(unicode::from_utf8_lossy(text)),
      placeholder_(unicode::from_utf8_lossy(placeholder)),
      selection_{0, text_.size()} {}

// The composing range and the painted line hold offsets into the old text, so both are dropped.
Change FieldModel::set_text(std::string_view text) {
    Snapshot before = snapshot();
    text_ = unicode::from_utf8_lossy(text);
    selection_ = {0, text_.size()};
    reversed_ = false;
    composing_.reset();
    last_line_.reset();
    last_bounds_.reset();
    return change_since(before);
}

void FieldModel::set_placeholder(std::string_view placeholder) {
    placeholder_ = unicode::from_utf8_lossy(placeholder);
}

Change FieldModel::apply(Action action, Clipboard& clipboard) {
    Snapshot before = snapshot();
    switch (action) {
        case Action::Left:
            // Left with a selection collapses it to its start instead of moving one character.
            move_to(selection_.empty() ? unicode::previous_boundary(text_, caret())
                                       : selection_.start);
            break;
        case Action::Right:
            move_to(selection_.empty() ? unicode::next_boundary(text_, selection_.end)
                                       : selection_.end);
            break;
        case Action::SelectLeft:
            select_to(unicode::previous_boundary(text_, caret()));
            break;
        case Action::SelectRight:
            select_to(unicode::next_boundary(text_, caret()));
            break;
        // move_to clears reversed_, so select_to then extends the end, giving {0, size}.
        case Action::SelectAll:
            move_to(0);
            select_to(text_.size());
            break;
        case Action::Home:
            move_to(0);
            break;
        case Action::End:
            move_to(text_.size());
            break;
        case Action::Backspace:
            // With no selection, the previous character is selected first, so the same replace
            // deletes it.
            if (selection_.empty()) {
                select_to(unicode::previous_boundary(text_, caret()));
            }
            replace(selection_, "");
            break;
        case Action::Delete:
            if (selection_.empty()) {
                select_to(unicode::next_boundary(text_, caret()));
            }
            replace(selection_, "");
            break;
        case Action::Copy:
        case Action::Cut:
            // An empty selection leaves whatever the clipboard holds.
            if (!selection_.empty()) {
                clipboard.write_text(
                    std::string_view(text_).substr(selection_.start, selection_.size()));
                if (action == Action::Cut) {
                    replace(selection_, "");
                }
            }
            break;
        case Action::Paste:
            if (std::optional<std::string> pasted = clipboard.read_text()) {
                // The field holds one line: line breaks are dropped, not turned into spaces.
                std::erase_if(*pasted, [](char c) { return c == '\r' || c == '\n'; });
                replace(selection_, unicode::from_utf8_lossy(*pasted));
            }
            break;
    }
    return change_since(before);
}

std::size_t FieldModel::to_utf16(std::size_t offset) const {
    return unicode::utf16_offset(text_, offset);
}

std::size_t FieldModel::to_offset(std::size_t utf16) const {
    return unicode::utf8_offset(text_, utf16);
}

std::string FieldModel::text_for_range(Utf16Range range) const {
    // A UTF-16 index counts as a boundary when converting it to bytes and back returns the same
    // index. Any invalid range gives an empty string.
    auto on_boundary = [&](std::size_t units) { return to_utf16(to_offset(units)) == units; };
    if (range.start > range.end || range.end > utf16_length(text_) || !on_boundary(range.start) ||
        !on_boundary(range.end)) {
        return {};
    }
    std::size_t start = to_offset(range.start);
    return text_.substr(start, to_offset(range.end) - start);
}

Utf16Range FieldModel::selected_range() const {
    return {to_utf16(selection_.start), to_utf16(selection_.end)};
}

std::optional<Utf16Range> FieldModel::composing_range() const {
    if (!composing_) {
        return std::nullopt;
    }
    return Utf16Range{to_utf16(composing_->start), to_utf16(composing_->end)};
}

Change FieldModel::replace_text_in_range(std::optional<Utf16Range> range,
                                         std::string_view new_text) {
    Snapshot before = snapshot();
    replace(target(range), unicode::from_utf8_lossy(new_text));
    return change_since(before);
}

Change FieldModel::replace_and_mark_text_in_range(std::optional<Utf16Range> range,
                                                  std::string_view new_text,
                                                  std::optional<Utf16Range> new_selection) {
    Snapshot before = snapshot();
    std::string marked = unicode::from_utf8_lossy(new_text);
    Range replaced = target(range);
    std::size_t end = splice(replaced, marked);
    composing_.reset();
    // An empty marked text leaves no composing range, which is how an empty preedit withdraws it.
    if (!marked.empty()) {
        composing_ = Range{replaced.start, end};
    }
    if (new_selection) {
        // new_selection counts from the start of the marked text and is clamped to its length.
        // With the marked text starting at unit 3 and 2 units long, {5,5} clamps to 2, so the
        // caret lands at unit 5.
        std::size_t base = to_utf16(replaced.start);
        std::size_t units = utf16_length(marked);
        std::size_t a = to_offset(base + std::min(new_selection->start, units));
        std::size_t b = to_offset(base + std::min(new_selection->end, units));
        selection_ = {std::min(a, b), std::max(a, b)};
    } else {
        selection_ = {end, end};
    }
    reversed_ = false;
    return change_since(before);
}

Change FieldModel::select_utf16(std::size_t anchor, std::size_t caret) {
    Snapshot before = snapshot();
    // Anchor first: with anchor 5 and caret 2, move_to(5) then select_to(2) gives end 2 < start 5,
    // so it swaps to {2,5} with reversed_ set.
    move_to(to_offset(anchor));
    select_to(to_offset(caret));
    return change_since(before);
}

std::optional<Bounds> FieldModel::bounds_for_range(Utf16Range range) const {
    const ShapedLine* line = current_line();
    // No bounds until a paint of the current text has been remembered.
    if (line == nullptr || !last_bounds_) {
        return std::nullopt;
    }
    double left = last_bounds_->x + line->x_for(to_offset(range.start));
    double right = last_bounds_->x + line->x_for(to_offset(range.end));
    return Bounds{std::min(left, right), last_bounds_->y, std::abs(right - left),
                  last_bounds_->height};
}

std::optional<std::size_t> FieldModel::character_index_for_point(double x, double y) const {
    // The box is half-open: x equal to right() or y equal to bottom() is outside.
    if (!last_bounds_ || x < last_bounds_->x || x >= last_bounds_->right() || y < last_bounds_->y ||
        y >= last_bounds_->bottom() || current_line() == nullptr) {
        return std::nullopt;
    }
    return to_utf16(index_for_x(x));
}

Change FieldModel::press(double x, bool extend) {
    Snapshot before = snapshot();
    // dragging_ is what lets drag_to extend the selection from this press.
    dragging_ = true;
    std::size_t offset = index_for_x(x);
    if (extend) {
        select_to(offset);
    } else {
        move_to(offset);
    }
    return change_since(before);
}

Change FieldModel::drag_to(double x) {
    // Moves that do not follow a press change nothing.
    if (!dragging_) {
        return Change::None;
    }
    Snapshot before = snapshot();
    select_to(index_for_x(x));
    return change_since(before);
}

void FieldModel::remember_paint(std::optional<ShapedLine> line, Bounds bounds) {
    last_bounds_ = bounds;
    // With an empty text the placeholder was painted, whose positions mean nothing for edits.
    if (!text_.empty() && line && line->text() == text_) {
        last_line_ = std::move(line);
    } else {
        last_line_.reset();
    }
}

std::size_t FieldModel::index_for_x(double x) const {
    const ShapedLine* line = current_line();
    if (line == nullptr || !last_bounds_) {
        // Without a usable line, every point maps to the end of the text.
        return text_.size();
    }
    // The line measures x from the text box's left edge; the result is snapped down to a character
    // start.
    return floor_boundary(text_, line->index_for_x(x - last_bounds_->x));
}

Change FieldModel::change_since(const Snapshot& before) const {
    // A text change outranks a selection change.
    if (before.text != text_) {
        return Change::Text;
    }
    // Flipping the direction alone still counts as a selection change.
    if (before.selection != selection_ || before.reversed != reversed_) {
        return Change::Selection;
    }
    return Change::None;
}

const ShapedLine* FieldModel::current_line() const {
    // A line shaped before the last edit is ignored.
    return last_line_ && last_line_->text() == text_ ? &*last_line_ : nullptr;
}

void FieldModel::move_to(std::size_t offset) {
    selection_ = {offset, offset};
    reversed_ = false;
}

void FieldModel::select_to(std::size_t offset) {
    // reversed_ means the caret is at the start, so the caret's end moves. From {2,5} not
    // reversed, select_to(1) sets end to 1, which is below start, so it swaps to {1,2} and flips
    // reversed_.
    if (reversed_) {
        selection_.start = offset;
    } else {
        selection_.end = offset;
    }
    if (selection_.end < selection_.start) {
        std::swap(selection_.start, selection_.end);
        reversed_ = !reversed_;
    }
}

Range FieldModel::target(std::optional<Utf16Range> range) const {
    // Precedence: an explicit range, then the composing range, then the selection. The endpoints
    // are snapped and put in order.
    Range chosen = selection_;
    if (range) {
        chosen = {to_offset(range->start), to_offset(range->end)};
    } else if (composing_) {
        chosen = *composing_;
    }
    std::size_t a = floor_boundary(text_, chosen.start);
    std::size_t b = floor_boundary(text_, chosen.end);
    return {std::min(a, b), std::max(a, b)};
}

std::size_t FieldModel::splice(Range range, std::string_view new_text) {
    text_.replace(range.start, range.size(), new_text);
    // The byte offset just after the inserted text.
    return range.start + new_text.size();
}

void FieldModel::replace(Range range, std::string_view new_text) {
    std::size_t end = splice(range, new_text);
    // A plain replace puts the caret after the new text and ends any composition.
    selection_ = {end, end};
    reversed_ = false;
    composing_.reset();
}

}  // namespace tessovar::app::field
