// The settings file launcher.cfg and a typed update-server address. The input is the file's
// text and, as well, the text typed into the address field. A valid address must come back
// unchanged when checked again; saving an address into a file that is a JSON object must
// keep the file's other keys and give a file that loads without a warning.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/settings.hpp"
#include "fuzz/require.hpp"
#include "library/json_text.hpp"
#include "platform/files.hpp"

namespace tessovar::core {
namespace {

namespace fs = std::filesystem;

// One folder for the whole run, in memory where the system has one: saving syncs the file.
const fs::path& data_dir() {
    static const fs::path dir = [] {
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "tessovar-settings-fuzz-XXXXXX").string();
        fuzz::require(::mkdtemp(pattern.data()) != nullptr, "a folder for the settings file");
        // libFuzzer ends a timed run through exit().
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(data_dir(), ignored);
        });
        return fs::path(pattern);
    }();
    return dir;
}

void typed_address(std::string_view typed) {
    auto address = validate_feed_address(typed);
    if (address) {
        auto again = validate_feed_address(*address);
        fuzz::require(again && *again == *address, "a valid address changes when checked again");
        // The dialog's rules are the stricter: what it saves, a start reads.
        fuzz::require(refuse_credentials(*address).has_value(),
                      "a valid address is refused as carrying credentials");
    }
}

void edited_file(std::string_view text) {
    auto original = json::parse(text);
    if (!original || !original->is_object()) {
        return;
    }
    fs::path file = data_dir() / kSettingsFileName;
    fuzz::require(platform::write_file_synced(file, text).has_value(), "settings file written");

    std::optional<std::string> new_feed;
    if (auto address = validate_feed_address("https://updates.example.org/game")) {
        // Half the inputs save an address, the other half go back to the built-in one.
        if (text.size() % 2 == 0) {
            new_feed = *address;
        }
    }
    std::string feed = "https://before.example.org";
    auto saved = save_feed(feed, data_dir(), new_feed);
    if (!saved) {
        fuzz::require(feed == "https://before.example.org", "a failed save changed the address");
        return;
    }
    LoadedSettings loaded = load_settings(data_dir());
    fuzz::require(!loaded.warning, "a saved settings file does not load");
    fuzz::require(loaded.settings.feed == feed, "the saved address is not the one loaded");

    auto written = platform::read_file(file);
    fuzz::require(written.has_value(), "saved settings file read back");
    auto edited = json::parse(*written);
    fuzz::require(edited && edited->is_object(), "a saved settings file is a JSON object");
    for (const auto& [key, value] : original->items()) {
        if (key == "feed") {
            continue;
        }
        // Keys the file repeats stay, each with its value.
        fuzz::require(std::ranges::any_of(edited->items(),
                                          [&](const auto& member) {
                                              return member.key() == key && member.value() == value;
                                          }),
                      "saving lost another key");
    }
    auto feeds = std::ranges::count_if(original->items(),
                                       [](const auto& member) { return member.key() == "feed"; });
    fuzz::require(
        edited->size() == original->size() - static_cast<std::size_t>(feeds) + (new_feed ? 1 : 0),
        "saving added or dropped keys");
}

}  // namespace
}  // namespace tessovar::core

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessovar::core;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto overrides = read_overrides(text)) {
        auto settings = parse_overrides(text);
        // Refused only for the "dev" channel or a feed that carries credentials.
        bool refused = overrides->channel == tessovar::library::Channel::Dev ||
                       (overrides->feed && !refuse_credentials(*overrides->feed));
        tessovar::fuzz::require(settings.has_value() == !refused,
                                "the file's keys read, yet the settings refuse it");
    } else {
        tessovar::fuzz::require(!parse_overrides(text).has_value(),
                                "settings accepted from a file whose keys do not read");
    }
    typed_address(text);
    edited_file(text);
    return 0;
}
