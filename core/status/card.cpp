#include "core/status/card.hpp"

#include <fmt/format.h>

#include "platform/unicode.hpp"

namespace tessovar::core::status {
namespace {

constexpr std::string_view kAsking = "Спрашиваю…";
constexpr std::string_view kAskAgain = "Щелчок по карточке — спросить ещё раз";
constexpr std::string_view kPlayers = "{} / {} игроков · {} мс";
constexpr std::string_view kVersionFits = "Выбранная версия подходит";
constexpr std::string_view kOtherVersion = "Нужна другая версия игры ({})";

// The server's name, description and version name and the failure texts come from outside:
// one line each, in the order they are written, so that no text breaks out of its line or
// turns the card's words around.
std::string shown(std::string_view text) {
    return unicode::display_line(text);
}

CardLine muted(std::string_view text) {
    return {shown(text), 13, 2, Tone::Muted};
}

CardBody ready_body(const ServerStatus& status, std::string_view address_text,
                    const std::optional<std::string>& selected_protocol) {
    CardBody body{Tone::Success, {}};
    std::string_view title = status.name.empty() ? address_text : std::string_view(status.name);
    body.lines.push_back({shown(title), 14, 1, Tone::Text});
    body.lines.push_back(muted(status.description));
    body.lines.push_back(
        muted(fmt::format(kPlayers, status.online, status.max_players, status.ping_ms)));
    if (auto line = version_line(status, selected_protocol)) {
        body.lines.push_back(std::move(*line));
    }
    return body;
}

}  // namespace

CardBody card_body(const ServerState& state, std::string_view address_text,
                   const std::optional<std::string>& selected_protocol) {
    if (const auto* ready = std::get_if<Ready>(&state)) {
        return ready_body(ready->status, address_text, selected_protocol);
    }
    if (const auto* failed = std::get_if<Failed>(&state)) {
        return {Tone::Error, {muted(failed->message), muted(kAskAgain)}};
    }
    return {Tone::Muted, {muted(kAsking)}};
}

std::optional<CardLine> version_line(const ServerStatus& status,
                                     const std::optional<std::string>& selected_protocol) {
    if (!selected_protocol) {
        return std::nullopt;
    }
    if (*selected_protocol == std::to_string(status.protocol)) {
        return CardLine{std::string(kVersionFits), 13, 2, Tone::Success};
    }
    return CardLine{fmt::format(kOtherVersion, shown(status.version_name)), 13, 2, Tone::Error};
}

}  // namespace tessovar::core::status
