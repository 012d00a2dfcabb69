/*
 * Turns version records and raw values into what the building blocks draw: the version number cut
 * from an id, the card's meta line, the channel picture, the notes list, a held progress fraction
 * and a faded border colour. No function keeps state; theme.cpp and version_look.cpp turn the
 * results into Qt values.
 */
#include "app/src/widgets/rules.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

namespace tessovar::app::widgets {

namespace {
constexpr std::size_t kShownNotes = 3;
constexpr std::array<std::string_view, 4> kNoteIcons = {"item_torch", "item_pick", "item_apple",
                                                        "item_gold_ingot"};
}  // namespace

std::string_view version_number(std::string_view id) {
    // When neither sign appears, find_first_of gives npos and substr(0, npos) keeps the whole id;
    // "1.4.2-beta+abc" gives "1.4.2". The result views into `id`.
    return id.substr(0, id.find_first_of("-+"));
}

std::string meta_line(const library::Version& version) {
    std::string line = fmt::format("{} · {} · {}", version.id,
                                   library::channel_name(version.channel), version.date);
    // A commit already inside the id is not repeated: "1.4.2+abc" with commit "abc" keeps three
    // parts.
    if (!version.commit.empty() && version.id.find(version.commit) == std::string::npos) {
        line += fmt::format(" · {}", version.commit);
    }
    return line;
}

std::string_view channel_icon(library::Channel channel) {
    switch (channel) {
        case library::Channel::Stable:
            return "cube_grass";
        case library::Channel::Beta:
            return "cube_gold";
        case library::Channel::Dev:
            return "cube_bench";
    }
    return "cube_grass";
}

std::vector<NoteLine> note_lines(const std::vector<std::string>& notes) {
    std::vector<NoteLine> lines;
    for (std::size_t i = 0; i < std::min(notes.size(), kShownNotes); ++i) {
        lines.push_back({kNoteIcons[i % kNoteIcons.size()], notes[i]});
    }
    return lines;
}

double clamp_fraction(double fraction) {
    // NaN compares false both ways, so std::clamp would pass it through; it is turned into 0
    // first.
    return std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
}

Colour notice_border(Colour accent) {
    // Alpha 255 gives lround(102.0) = 102; alpha 200 gives 80.
    accent.alpha = static_cast<std::uint8_t>(std::lround(accent.alpha * 0.4));
    return accent;
}

}  // namespace tessovar::app::widgets
