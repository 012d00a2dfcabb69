#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/src/widgets/palette.hpp"
#include "library/channel.hpp"
#include "library/records.hpp"

// What the building blocks derive from their arguments; QML only draws the results.
namespace tessovar::app::widgets {

// The version number: the id up to its first "-" or "+", or the whole id without either.
std::string_view version_number(std::string_view id);

// The version card's meta line: id, channel name and date, plus the commit when it is not
// empty and not already part of the id, joined with " · ".
std::string meta_line(const library::Version& version);

// The picture (without scale suffix) that stands for a channel in the version rows.
std::string_view channel_icon(library::Channel channel);

// One line of the version card's notes list.
struct NoteLine {
    std::string_view icon;
    std::string text;

    bool operator==(const NoteLine&) const = default;
};

// The first three notes, with bullet pictures cycling torch, pick, apple, gold ingot.
std::vector<NoteLine> note_lines(const std::vector<std::string>& notes);

// A progress fraction held to [0, 1]; anything that is not a number draws an empty bar.
double clamp_fraction(double fraction);

// A notice bar's border: the accent colour at 40 % of its alpha.
Colour notice_border(Colour accent);

}  // namespace tessovar::app::widgets
