/*
 * Writes timestamped lines to an activity log file under the library root, and can echo them to
 * stderr, and builds the Russian event texts those lines carry. ActivityLog::in names the file,
 * and write forms each line with activity_line, moves a full log aside, then appends. Several
 * event texts are built from others: check_found from check, launched from launch, repaired from
 * repair, launch_not_remembered from failed. The log's size is bounded by kActivityLogLimit bytes
 * and kActivityLogsKept numbered files.
 */
#include "library/activity_log.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdio>
#include <system_error>

#include "platform/files.hpp"
#include "platform/unicode.hpp"

namespace tessovar::library {

namespace fs = std::filesystem;

namespace {

// Appends to the file name instead of adding a path piece: "activity.log" with 2 gives
// "activity.log.2".
fs::path older(const fs::path& file, int number) {
    fs::path named = file;
    named += ".";
    named += std::to_string(number);
    return named;
}

// Moves a full log aside: .2 to .3 (the oldest goes), .1 to .2, the log to .1. Two writers
// that find it full at once may both move it, which only drops one old file early; a rename
// that fails leaves the files as they are and the line still goes to the end of the log.
void rotate_if_full(const fs::path& file) {
    // The error_code overload keeps a missing log from throwing: on the first write the file does
    // not exist yet, so error is set and nothing moves.
    std::error_code error;
    std::uintmax_t size = fs::file_size(file, error);
    // Size is checked before the append, so a log can pass the limit by one line and is moved on
    // the next write.
    if (error || size < kActivityLogLimit) {
        return;
    }
    // Counting down empties each name before it is taken; counting up would move .1 onto .2 before
    // .2 had moved on.
    for (int number = kActivityLogsKept; number > 1; --number) {
        (void)platform::rename_replace(older(file, number - 1), older(file, number));
    }
    (void)platform::rename_replace(file, older(file, 1));
}

}  // namespace

// The log file is always kActivityLogName directly inside root.
ActivityLog ActivityLog::in(const fs::path& root, bool echo) {
    return ActivityLog(root / kActivityLogName, echo);
}

void ActivityLog::write(std::string_view event) const {
    // With no file and no echo the line is never built, so the clock is not read.
    if (file_.empty() && !echo_) {
        return;
    }
    // The line is built once so the file and stderr get the same text and the same time.
    std::string line = activity_line(std::chrono::system_clock::now(), event);
    if (!file_.empty()) {
        // Moving the log first means this line starts the fresh log, not the old one.
        rotate_if_full(file_);
        (void)platform::append_file(file_, line);
    }
    if (echo_) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
}

// The stamp is UTC: floor to seconds drops the fraction, floor to days gives the date, and the
// rest is the time of day. For example, 90061.5 s after the epoch gives 1970-01-02T01:01:01Z.
std::string activity_line(std::chrono::system_clock::time_point at, std::string_view event) {
    using namespace std::chrono;
    auto second = floor<seconds>(at);
    auto day = floor<days>(second);
    year_month_day date(day);
    hh_mm_ss time(second - day);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z {}\n", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       time.hours().count(), time.minutes().count(), time.seconds().count(),
                       unicode::display_line(event));
}

namespace events {

std::string failed(std::string_view what, std::string_view message) {
    return fmt::format("{}: сбой: {}", what, message);
}

std::string check(std::string_view feed) {
    return fmt::format("проверка обновлений {}", feed);
}

// Starts from check's own text, so a check line and its result line share the same prefix.
std::string check_found(std::string_view feed, const CheckFound& found) {
    std::string text = check(feed);
    if (found.version_available) {
        text += fmt::format(": есть {}", found.version);
        if (found.update_required) {
            text += ", обязательна";
        }
    } else {
        text += fmt::format(": нового нет, последняя {}", found.version);
    }
    if (found.launcher_version) {
        text += fmt::format("; есть лаунчер {}", *found.launcher_version);
    }
    return text;
}

// Either value may be missing; with neither, value_or gives an empty version and the text ends in
// a space.
std::string download(const std::optional<std::string_view>& version,
                     const std::optional<std::string_view>& launcher_version) {
    if (version && launcher_version) {
        return fmt::format("загрузка {} и лаунчера {}", *version, *launcher_version);
    }
    if (launcher_version) {
        return fmt::format("загрузка лаунчера {}", *launcher_version);
    }
    return fmt::format("загрузка {}", version.value_or(""));
}

std::string download_done(std::string_view what, std::uint64_t received, std::uint64_t retries,
                          const std::optional<std::string_view>& failure) {
    // A failure takes the place of the ", готово" ending rather than following it.
    std::string text = fmt::format("{}: получено {} байт, повторов {}", what, received, retries);
    if (failure) {
        return fmt::format("{}, сбой: {}", text, *failure);
    }
    return text + ", готово";
}

std::string version_installed(std::string_view id) {
    return fmt::format("установлена версия {}", id);
}

std::string version_added(std::string_view id, const fs::path& build) {
    return fmt::format("добавлена версия {} из {}", id, platform::path_text(build));
}

std::string adding(std::string_view id) {
    return fmt::format("добавление {}", id);
}

std::string launcher_updated(std::string_view version) {
    return fmt::format("лаунчер обновлён до {}", version);
}

std::string launcher_put_back(const fs::path& file) {
    return fmt::format("лаунчер возвращён на место: {}", platform::path_text(file));
}

std::string putting_launcher_back(const fs::path& file) {
    return fmt::format("возврат лаунчера {}", platform::path_text(file));
}

std::string launcher_installed(const fs::path& file) {
    return fmt::format("лаунчер установлен: {}", platform::path_text(file));
}

std::string launch(std::string_view id) {
    return fmt::format("запуск {}", id);
}

std::string launched(std::string_view id, const LaunchReport& report) {
    if (report.backup) {
        return fmt::format("{}, миры в резерве: {}", launch(id),
                           platform::path_text(*report.backup));
    }
    return launch(id);
}

std::string launch_not_remembered(std::string_view id, std::string_view message) {
    return failed(fmt::format("запоминание запуска {}", id), message);
}

std::string repair(const fs::path& root) {
    return fmt::format("починка {}", platform::path_text(root));
}

std::string repaired(const fs::path& root, const RepairReport& report) {
    // Every version the repair looked at is in exactly one of these three lists; 2 whole, 1
    // rebuilt and 0 dropped gives 3.
    std::size_t versions = report.whole.size() + report.rebuilt.size() + report.dropped.size();
    std::string text =
        fmt::format("{}: проверено объектов {}, версий {}", repair(root), report.objects, versions);
    if (!report.removed.empty()) {
        text += fmt::format(", удалено объектов {}", report.removed.size());
    }
    if (report.sealed > 0) {
        text += fmt::format(", только для чтения сделано объектов {}", report.sealed);
    }
    if (!report.rebuilt.empty()) {
        text += fmt::format(", собраны заново: {}", fmt::join(report.rebuilt, ", "));
    }
    if (!report.dropped.empty()) {
        text += fmt::format(", убраны: {}", fmt::join(report.dropped, ", "));
    }
    if (!report.leftovers.empty()) {
        text += fmt::format(", удалено лишних папок {}", report.leftovers.size());
    }
    // was_whole is asked first, so its verdict wins; only otherwise does a count of zero broken
    // give "починено".
    std::size_t broken = report.unreadable.size() + report.failures.size();
    if (report.was_whole()) {
        return text + "; библиотека цела";
    }
    if (broken == 0) {
        return text + "; починено";
    }
    return text + fmt::format("; осталось сломанным {}", broken);
}

}  // namespace events

}  // namespace tessovar::library
