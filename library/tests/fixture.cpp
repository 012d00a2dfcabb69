#include "library/tests/fixture.hpp"

#include <chrono>
#include <stdexcept>

#include "library/store.hpp"
#include "platform/files.hpp"
#include "tests/support/standins.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::library::testing {

namespace fs = std::filesystem;

// The content is staged under a staging name, hashed, then stored by its digest. The size and
// digest in the returned `FileRef` come from that hash, so the record matches the stored bytes.
// Any failure throws, so test setup stops at once.
FileRef put_object(const fs::path& root, const std::string& path, const std::string& content) {
    fs::path staged = staging_path(root, "put.part");
    tessovar::testing::write_text(staged, content);
    auto id = hash_file(staged);
    if (!id || !store_object(root, id->sha256, staged)) {
        throw std::runtime_error("cannot store object");
    }
    return FileRef{path, id->size, id->sha256};
}

Version make_version(const std::string& id, std::vector<FileRef> files, const std::string& run,
                     const std::string& date) {
    return Version{.id = id,
                   .channel = Channel::Stable,
                   .date = date,
                   .commit = "",
                   .title = "Версия " + id,
                   .notes = {},
                   .run = run,
                   .files = std::move(files),
                   .protocol = std::nullopt};
}

#ifdef _WIN32
std::string game_script(const fs::path& marker) {
    return tessovar::testing::read_text(tessovar::testing::standin_program("game")) +
           "\nMARKER:" + platform::utf8_text(marker);
}
#else
std::string game_script(const fs::path& marker) {
    // The script writes `pwd` to `marker.tmp`, then renames it onto the marker, so a reader never
    // sees a half-written marker.
    return "#!/bin/sh\npwd > '" + marker.string() + ".tmp' && mv '" + marker.string() + ".tmp' '" +
           marker.string() + "'\n";
}
#endif

void set_mtime(const fs::path& path, long long seconds) {
    // Seconds count from the Unix epoch. `file_clock::from_sys` converts them to the clock that
    // `last_write_time` expects.
    auto time = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
    fs::last_write_time(path, std::chrono::file_clock::from_sys(time));
}

}  // namespace tessovar::library::testing
