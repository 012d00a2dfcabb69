#pragma once

#include <expected>
#include <string>

#include "tools/demo-game/world.hpp"

namespace tessovar::demo {

// Everything the window shows, worked out here so the QML only lays it out.
struct ScreenTexts {
    std::string version;
    std::string world;
    std::string plays;
    std::string status;
    // Green when the world was saved, red when it was not.
    std::string status_colour;
    bool saved = false;
};

// "1 раз", "3 раза", "11 раз", "22 раза": the noun agrees with the count.
std::string plays_text(unsigned long long plays);

ScreenTexts screen_texts(const std::string& version_id,
                         const std::expected<World, WorldError>& world);

}  // namespace tessovar::demo
