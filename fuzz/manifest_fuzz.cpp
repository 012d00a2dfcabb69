// The update manifest exactly as an update server sends it (after its signature verified).
// Any bytes give a manifest or an error; an accepted manifest must publish back to itself,
// and every platform's build must make a version record the library accepts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/require.hpp"
#include "library/checks.hpp"
#include "update/error.hpp"
#include "update/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessovar;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    auto manifest = update::parse_manifest(bytes);
    if (!manifest) {
        (void)update::UpdateError::bad_manifest(manifest.error()).message();
        return 0;
    }
    auto again = update::parse_manifest(update::manifest_json(*manifest));
    fuzz::require(again && *again == *manifest,
                  "an accepted manifest does not survive being published again");

    for (const auto& [key, platform] : manifest->platforms) {
        update::UpdateCheck check{.manifest = *manifest,
                                  .platform = platform,
                                  .launcher_update = platform.launcher,
                                  .version_available = true,
                                  .update_required = !platform.files.empty()};
        library::Version record = update::version_record(check);
        fuzz::require(library::check_version(record, "versions/fuzz.json").has_value(),
                      "an accepted manifest gives a version record the library refuses");
        for (const library::FileRef& entry : record.files) {
            fuzz::require(library::entry_path(entry).has_value(),
                          "an accepted manifest names a file the library cannot place");
        }
        (void)update::release_line(check);
    }
    return 0;
}
