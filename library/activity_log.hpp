#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "library/launch.hpp"
#include "library/repair.hpp"

// launcher.log: what the launcher and the tool did to a library, one line per event, for a
// player to send when something went wrong. Every write opens the file for appending, writes
// one whole line and closes it again, so threads and processes that write at once never mix
// their lines, and nothing is shared between them. A log that cannot be written is skipped:
// the work it tells of never waits for it or fails because of it. No event carries key text,
// a secret file's content or a signature.
namespace tessovar::library {

// The log's file name in a data folder.
inline constexpr std::string_view kActivityLogName = "launcher.log";
// A log this long is moved aside before the next line: launcher.log.1, .2 and .3 are kept.
inline constexpr std::uintmax_t kActivityLogLimit = std::uintmax_t{1} << 20;
inline constexpr int kActivityLogsKept = 3;

// Where events go: a file, and standard error too when `echo` is on (the tool's --verbose).
// A plain value, copied into whatever thread writes.
class ActivityLog {
public:
    // A log that writes nowhere.
    ActivityLog() = default;
    ActivityLog(std::filesystem::path file, bool echo) : file_(std::move(file)), echo_(echo) {}

    // launcher.log in the data folder `root`.
    static ActivityLog in(const std::filesystem::path& root, bool echo = false);

    // Appends one line for `event`, stamped with the current time, after moving a full log
    // aside; echoes the same line on standard error when asked. Failures are ignored.
    void write(std::string_view event) const;

    const std::filesystem::path& file() const { return file_; }
    bool echo() const { return echo_; }

private:
    std::filesystem::path file_;
    bool echo_ = false;
};

// One line of the log: the UTC time to the second ("2026-12-14T21:08:29Z"), a space, the event
// on one line (line breaks and tabs become spaces, controls are dropped) and a newline.
std::string activity_line(std::chrono::system_clock::time_point at, std::string_view event);

// The events, worded here once so that the launcher's lines and the tool's read alike. A
// failure's line ends in "сбой: MESSAGE", with the message the user was shown: most are
// "WHAT: сбой: MESSAGE".
namespace events {

std::string failed(std::string_view what, std::string_view message);

// What a check of an update server found.
struct CheckFound {
    std::string_view version;  // the newest version the server publishes
    bool version_available = false;
    bool update_required = false;
    std::optional<std::string_view> launcher_version;  // a launcher build offered
};
// "проверка обновлений FEED", the subject of a check's line and of its failure.
std::string check(std::string_view feed);
std::string check_found(std::string_view feed, const CheckFound& found);

// "загрузка 0.2.0", "загрузка лаунчера 0.3.0" or both: what one installation run fetches.
std::string download(const std::optional<std::string_view>& version,
                     const std::optional<std::string_view>& launcher_version);
// One installation run's bytes and retries, then "готово" or the failure.
std::string download_done(std::string_view what, std::uint64_t received, std::uint64_t retries,
                          const std::optional<std::string_view>& failure);

std::string version_installed(std::string_view id);
std::string version_added(std::string_view id, const std::filesystem::path& build);
// "добавление ID", the subject of a failed add.
std::string adding(std::string_view id);
// A launcher build swapped in over the launcher's file.
std::string launcher_updated(std::string_view version);
// A launcher build an interrupted swap left only under its old-build name, put back as `file`,
// and "возврат лаунчера FILE", the subject of that step's failure.
std::string launcher_put_back(const std::filesystem::path& file);
std::string putting_launcher_back(const std::filesystem::path& file);
// The launcher copied into its per-user folder, and the subject of that job's failure.
std::string launcher_installed(const std::filesystem::path& file);
inline constexpr std::string_view kLauncherInstall = "установка лаунчера";

// "запуск ID", the subject of a launch's line and of its failure.
std::string launch(std::string_view id);
std::string launched(std::string_view id, const LaunchReport& report);
// The failure of a started game's choice to reach launcher.json.
std::string launch_not_remembered(std::string_view id, std::string_view message);

// "починка ROOT", the subject of a repair's line and of each thing it could not mend.
std::string repair(const std::filesystem::path& root);
std::string repaired(const std::filesystem::path& root, const RepairReport& report);

}  // namespace events

}  // namespace tessovar::library
