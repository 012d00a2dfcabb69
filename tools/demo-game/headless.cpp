// tessovar-demo-world: the demo game without its window. It plays the one world once (creating
// it in the saves folder, or counting one more play) and ends, so that a library can be tried
// where no window can open: on a server, or a Windows build run under Wine.
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/files.hpp"
#include "tools/demo-game/world.hpp"

int main() {
    using namespace tessovar;
    std::error_code error;
    std::string version = demo::version_from_folder(std::filesystem::current_path(error));
    auto saves = demo::saves_folder();
    auto world = saves ? demo::play_world(*saves, version)
                       : std::expected<demo::World, demo::WorldError>(std::unexpected(
                             demo::WorldError{.kind = demo::WorldError::Kind::NoSavesFolder}));
    if (!world) {
        std::string line = world.error().message() + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        return 1;
    }
    std::string line = "played " + version + " in " + platform::utf8_text(world->folder) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    return 0;
}
