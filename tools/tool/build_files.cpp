#include "tools/tool/build_files.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "library/checks.hpp"
#include "library/file_ops.hpp"
#include "platform/files.hpp"
#include "platform/try.hpp"

namespace tessovar::tool {

namespace fs = std::filesystem;
using library::FileRef;

namespace {

// Gathers the files under `folder`, known inside the build as `prefix`. Linked folders are
// followed: a build may link shared assets in, and a version without them would not start.
// `chain` holds the real paths of the folders being walked, so a link back into one of them
// is caught instead of walked forever.
std::expected<void, std::string> gather(const fs::path& folder, const std::string& prefix,
                                        std::vector<fs::path>& chain,
                                        std::vector<BuildFile>& files) {
    std::error_code error;
    fs::path real = fs::canonical(folder, error);
    if (error) {
        return std::unexpected(
            fmt::format("{}: {}", platform::path_text(folder), platform::error_text(error)));
    }
    if (std::find(chain.begin(), chain.end(), real) != chain.end()) {
        return std::unexpected(fmt::format("{} ведёт обратно в {}: в версии не может быть петли",
                                           platform::path_text(folder), platform::path_text(real)));
    }
    auto entries = library::list_dir(folder);
    if (!entries) {
        return std::unexpected(entries.error().message());
    }
    chain.push_back(real);
    for (const fs::path& entry : *entries) {
        std::string name = platform::utf8_text(entry.filename());
        std::string path = prefix.empty() ? name : prefix + "/" + name;
        // A Windows name with a lone surrogate has no UTF-8 form: its text would name another
        // file or folder.
        if (platform::utf8_path(name) != entry.filename()) {
            return std::unexpected(fmt::format("{}: файл с таким именем не может войти в версию",
                                               platform::path_text(entry)));
        }
        if (library::is_folder(entry)) {
            TESSOVAR_TRY(gather(entry, path, chain, files));
            continue;
        }
        if (!library::is_file(entry)) {
            return std::unexpected(
                fmt::format("{}: это не обычный файл", platform::path_text(entry)));
        }
        if (!library::valid_entry_path(path)) {
            return std::unexpected(fmt::format("{}: файл с таким именем не может войти в версию",
                                               platform::path_text(entry)));
        }
        files.push_back({entry, path});
    }
    chain.pop_back();
    return {};
}

}  // namespace

std::expected<std::vector<BuildFile>, std::string> collect_build(const fs::path& build) {
    std::vector<BuildFile> files;
    std::vector<fs::path> chain;
    TESSOVAR_TRY(gather(build, "", chain, files));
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
