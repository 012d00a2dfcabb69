#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// What the field remembers of its last paint, so that clicks and the input method's questions
// are answered from the positions the player actually saw.
namespace tessovar::app::field {

// A rectangle in the field's logical pixels.
struct Bounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double right() const { return x + width; }
    double bottom() const { return y + height; }
    bool operator==(const Bounds&) const = default;
};

// A line as the text system shaped it, reduced to where a caret can stand: before each
// character and at the end of the line. Positions are relative to the line's left edge.
class ShapedLine {
public:
    // `x_of_utf16` gives the shaped line's x position for a UTF-16 offset of `text`, which is how
    // text layouts count. `text` must be valid UTF-8.
    ShapedLine(std::string text, const std::function<double(std::size_t)>& x_of_utf16);

    // The text the line was shaped from.
    const std::string& text() const { return text_; }
    double width() const { return stops_.back().x; }

    // The x position of a byte offset; inside a character it is that character's start, past
    // the end it is the end of the line.
    double x_for(std::size_t offset) const;

    // The character start nearest to `x` among those up to the first one at or after `x`, as a
    // byte offset; a tie goes to the left one. Left of the line that is 0; past the last
    // character's start the text's length (a line of one character splits at its middle).
    std::size_t index_for_x(double x) const;

private:
    struct Stop {
        std::size_t offset = 0;
        double x = 0;
    };

    std::string text_;
    // One per character start, in text order, then the end of the line; never empty.
    std::vector<Stop> stops_;
};

}  // namespace tessovar::app::field
