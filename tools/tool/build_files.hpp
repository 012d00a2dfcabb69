#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

// What the maker's commands share: reading a build folder and naming today.
namespace tessovar::tool {

struct BuildFile {
    std::filesystem::path source;
    std::string path;  // inside the build, "/"-separated, as version records write it
};

// Every regular file of the build, sorted by path, through linked files and folders alike;
// fails on anything a version cannot hold (a special file, a broken link, a link loop).
[[nodiscard]] std::expected<std::vector<BuildFile>, std::string> collect_build(
    const std::filesystem::path& build);

// Whether `run` (a record's run text) names one of the files.
bool build_has_run(const std::vector<BuildFile>& files, const std::string& run);

// Today's date in UTC as YYYY-MM-DD.
std::string today_utc();

}  // namespace tessovar::tool
