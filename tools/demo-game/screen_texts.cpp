/*
 * Builds every line the window shows from the version id and play_world's outcome. On success it
 * shows the world's name, its play count with the noun agreeing through plays_text, and a green
 * status naming the folder. On failure it shows a red status carrying the error's message, with
 * the name taken from world_name and the count unknown.
 */
#include "tools/demo-game/screen_texts.hpp"

#include <fmt/format.h>

#include "platform/files.hpp"

namespace tessovar::demo {

std::string plays_text(unsigned long long plays) {
    // Only the "few" form differs for this noun: 2-4, except the teens.
    unsigned long long last = plays % 10;
    unsigned long long last_two = plays % 100;
    // For example, 22 gives last 2 and last_two 22, so "раза"; 12 gives last 2 but last_two 12, so
    // "раз"; 104 gives last 4 and last_two 4, so "раза".
    bool few = last >= 2 && last <= 4 && !(last_two >= 12 && last_two <= 14);
    return fmt::format("{} {}", plays, few ? "раза" : "раз");
}

ScreenTexts screen_texts(const std::string& version_id,
                         const std::expected<World, WorldError>& world) {
    ScreenTexts texts;
    texts.version = version_id.empty() ? std::string("Версия: неизвестна")
                                       : fmt::format("Версия: {}", version_id);
    if (world) {
        texts.world = fmt::format("Мир: {}", world->name);
        texts.plays = fmt::format("Сыграно: {}", plays_text(world->plays));
        texts.status = fmt::format("Мир сохранён в {}", platform::path_text(world->folder));
        texts.status_colour = "#7FCB8A";
        texts.saved = true;
    } else {
        texts.world = fmt::format("Мир: {}", world_name());
        texts.plays = "Сыграно: неизвестно";
        texts.status = world.error().message();
        texts.status_colour = "#FF8A7A";
    }
    return texts;
}

}  // namespace tessovar::demo
