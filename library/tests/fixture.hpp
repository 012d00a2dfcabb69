#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "library/records.hpp"

namespace tessovar::library::testing {

// Puts `content` into the library's object store and returns its entry for `path`.
FileRef put_object(const std::filesystem::path& root, const std::string& path,
                   const std::string& content);

// A stable version record with the given files, started by `run`.
Version make_version(const std::string& id, std::vector<FileRef> files, const std::string& run,
                     const std::string& date = "2026-12-01");

// A game that records its working folder in `marker` and ends: a shell script, or on Windows
// the stand-in game of tests/standins with the marker's path after its image.
std::string game_script(const std::filesystem::path& marker);

// Sets a file's last-write time to `seconds` since 1970.
void set_mtime(const std::filesystem::path& path, long long seconds);

}  // namespace tessovar::library::testing
