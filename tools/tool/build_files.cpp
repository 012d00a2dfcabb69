#include "tools/tool/build_files.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "library/checks.hpp"
#include "library/file_ops.hpp"
#include "platform/files.hpp"

namespace tessovar::tool {

namespace fs = std::filesystem;
using library::FileRef;

std::expected<std::vector<BuildFile>, std::string> collect_build(const fs::path& build) {
    std::vector<BuildFile> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(build, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory()) {
            continue;
        }
        if (!library::is_file(it->path())) {
            return std::unexpected(
                fmt::format("{} is not a regular file", platform::path_text(it->path())));
        }
        std::string path = it->path().lexically_relative(build).generic_string();
        if (!library::valid_entry_path(path)) {
            return std::unexpected(fmt::format("{}: this file name cannot be part of a version",
                                               platform::path_text(it->path())));
        }
        files.push_back({it->path(), path});
    }
    if (error) {
        return std::unexpected(
            fmt::format("{}: {}", platform::path_text(build), platform::error_text(error)));
    }
    std::sort(files.begin(), files.end(),
              [](const BuildFile& a, const BuildFile& b) { return a.path < b.path; });
    return files;
}

bool build_has_run(const std::vector<BuildFile>& files, const std::string& run) {
    auto run_path = library::run_path(run);
    return run_path && std::any_of(files.begin(), files.end(), [&](const BuildFile& file) {
               return *library::entry_path(FileRef{file.path, 0, ""}) == *run_path;
           });
}

std::string today_utc() {
    auto days = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    std::chrono::year_month_day date(days);
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

}  // namespace tessovar::tool
