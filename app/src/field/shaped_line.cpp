#include "app/src/field/shaped_line.hpp"

#include <algorithm>

#include "platform/unicode.hpp"

namespace tessovar::app::field {

ShapedLine::ShapedLine(std::string text, const std::function<double(std::size_t)>& x_of_utf16)
    : text_(std::move(text)) {
    std::size_t units = 0;
    std::size_t at = 0;
    while (at < text_.size()) {
        stops_.push_back({at, x_of_utf16(units)});
        std::size_t next = unicode::next_boundary(text_, at);
        // One unit, or two for a character outside the Basic Multilingual Plane.
        units += unicode::utf16_offset(std::string_view(text_).substr(at, next - at), next - at);
        at = next;
    }
    stops_.push_back({text_.size(), x_of_utf16(units)});
}

double ShapedLine::x_for(std::size_t offset) const {
    // The last stop at or before the offset: a character's start, or the end.
    auto after =
        std::upper_bound(stops_.begin(), stops_.end(), offset,
                         [](std::size_t value, const Stop& stop) { return value < stop.offset; });
    return after == stops_.begin() ? stops_.front().x : std::prev(after)->x;
}

std::size_t ShapedLine::index_for_x(double x) const {
    // Only the characters' starts are candidates (the last stop is the line's end): past the
    // last start the answer is the end, except on a line of one character, which is split at
    // its middle.
    const std::size_t starts = stops_.size() - 1;
    for (std::size_t i = 0; i < starts; ++i) {
        if (stops_[i].x < x) {
            continue;
        }
        if (i == 0 || stops_[i].x - x < x - stops_[i - 1].x) {
            return stops_[i].offset;
        }
        return stops_[i - 1].offset;
    }
    if (starts == 1 && x <= width() / 2) {
        return 0;
    }
    return text_.size();
}

}  // namespace tessovar::app::field
