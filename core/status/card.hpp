#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/status/server_status.hpp"

// What the friends' server card says, so the screen only draws it.
namespace tessovar::core::status {

inline constexpr std::string_view kCardTitle = "Сервер друзей";

// Palette roles the card uses: the default text colour, muted text, success and error.
enum class Tone { Text, Muted, Success, Error };

// One body line: a text block as wide as the card, cut with "…" after `max_lines` lines.
struct CardLine {
    std::string text;
    int font_px = 13;
    int max_lines = 2;
    Tone tone = Tone::Muted;

    bool operator==(const CardLine&) const = default;
};

struct CardBody {
    Tone dot = Tone::Muted;  // the header's status dot
    std::vector<CardLine> lines;

    bool operator==(const CardBody&) const = default;
};

// The card's body for `state`. `address_text` (as given) stands in for an empty server name.
// `selected_protocol` is the `protocol` of the version selected in the launcher's list:
// nothing when no version is selected or its record has none.
CardBody card_body(const ServerState& state, std::string_view address_text,
                   const std::optional<std::string>& selected_protocol);

// Whether the selected version can join the server: its protocol text must be exactly the
// decimal text of the server's (so "07" does not fit 7). Nothing without a selected protocol.
std::optional<CardLine> version_line(const ServerStatus& status,
                                     const std::optional<std::string>& selected_protocol);

}  // namespace tessovar::core::status
