#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

// What the friends' game server said about itself, and the card's record of the last question.
namespace tessovar::core::status {

// Reply values the launcher has no use for; carried unchanged so nothing is lost on the way.
struct OpaqueFields {
    std::uint64_t value_at_21 = 0;
    std::uint16_t value_at_29 = 0;
    std::array<bool, 5> flags{};  // bits 0 to 4 of byte 35
    std::uint8_t byte_at_36 = 0;
    std::uint8_t byte_at_37 = 0;
    std::uint8_t byte_at_38 = 0;
    std::uint32_t value_at_39 = 0;

    bool operator==(const OpaqueFields&) const = default;
};

// An accepted reply. Texts are valid UTF-8 within their byte limits.
struct ServerStatus {
    std::string version_name;  // at most 24 bytes
    std::string name;          // at most 64 bytes
    std::string description;   // at most 200 bytes
    std::uint64_t protocol = 0;
    std::uint16_t online = 0;
    std::uint16_t max_players = 0;
    OpaqueFields opaque;
    std::uint32_t ping_ms = 0;

    bool operator==(const ServerStatus&) const = default;
};

// A question is under way (also before the first answer).
struct Asking {
    bool operator==(const Asking&) const = default;
};

struct Ready {
    ServerStatus status;

    bool operator==(const Ready&) const = default;
};

// The question ended with this message.
struct Failed {
    std::string message;

    bool operator==(const Failed&) const = default;
};

using ServerState = std::variant<Asking, Ready, Failed>;

}  // namespace tessovar::core::status
