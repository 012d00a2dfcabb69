#include "core/status/card.hpp"

#include <fmt/format.h>

namespace tessovar::core::status {
namespace {

constexpr std::string_view kAsking = "Спрашиваю…";
constexpr std::string_view kAskAgain = "Щелчок по карточке — спросить ещё раз";
constexpr std::string_view kPlayers = "{} / {} игроков · {} мс";
constexpr std::string_view kVersionFits = "Выбранная версия подходит";
constexpr std::string_view kOtherVersion = "Нужна другая версия игры ({})";

CardLine muted(std::string text) {
    return {std::move(text), 13, 2, Tone::Muted};
}

CardBody ready_body(const ServerStatus& status, std::string_view address_text,
                    const std::optional<std::string>& selected_protocol) {
    CardBody body{Tone::Success, {}};
    std::string title = status.name.empty() ? std::string(address_text) : status.name;
    body.lines.push_back({std::move(title), 14, 1, Tone::Text});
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
        return {Tone::Error, {muted(failed->message), muted(std::string(kAskAgain))}};
    }
    return {Tone::Muted, {muted(std::string(kAsking))}};
}

std::optional<CardLine> version_line(const ServerStatus& status,
                                     const std::optional<std::string>& selected_protocol) {
    if (!selected_protocol) {
        return std::nullopt;
    }
    if (*selected_protocol == std::to_string(status.protocol)) {
        return CardLine{std::string(kVersionFits), 13, 2, Tone::Success};
    }
    return CardLine{fmt::format(kOtherVersion, status.version_name), 13, 2, Tone::Error};
}

}  // namespace tessovar::core::status
