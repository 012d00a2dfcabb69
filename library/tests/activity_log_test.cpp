/*
 * Tests the activity log in three layers: `activity_line` formats one line from a UTC second and
 * an event text; the `events::` helpers word each kind of event; `ActivityLog` appends lines to
 * `launcher.log` in a folder. The file tests check appending, moving a full log aside into
 * numbered old files, and doing nothing when the log cannot be written. The `FullLog` fixture
 * gives each test a fresh temporary folder. Its `fill` step writes a current log of a chosen size
 * plus every old file, each holding its own number, so the tests can follow each file's content
 * through a move.
 */
#include "library/activity_log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/error.hpp"
#include "platform/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::library {
namespace {

using namespace std::chrono;
using testing::read_text;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

// Beyond the commented cases: a `\r\n` pair becomes a single space, not two, and a tab is
// flattened the same way as a break.
TEST(ActivityLog, ALineIsTheUtcSecondAndTheEventOnOneLine) {
    const sys_days winter = 2026y / December / 14;
    const sys_days leap = 2024y / February / 29;
    struct Case {
        system_clock::time_point at;
        std::string event;
        std::string line;
    };
    const Case cases[] = {
        {winter + 21h + 8min + 29s, "запуск 0.1.0", "2026-12-14T21:08:29Z запуск 0.1.0\n"},
        // Parts of a second are cut, never rounded up into the next one.
        {winter + 21h + 8min + 29s + 999ms, "x", "2026-12-14T21:08:29Z x\n"},
        {sys_days(1970y / January / 1), "", "1970-01-01T00:00:00Z \n"},
        {leap + 23h + 59min + 59s, "x", "2024-02-29T23:59:59Z x\n"},
        // A message may span lines (a system's text, a path): each break is one space.
        {winter, "сбой: первая\nвторая\r\nтретья\rчетвёртая\tпятая",
         "2026-12-14T00:00:00Z сбой: первая вторая третья четвёртая пятая\n"},
        {winter, "хвост\n", "2026-12-14T00:00:00Z хвост \n"},
    };
    // Every expected line ends with exactly one newline, even for an empty event, which still
    // keeps the space after the stamp.
    for (const Case& c : cases) {
        EXPECT_EQ(activity_line(c.at, c.event), c.line);
    }
}

TEST(ActivityLog, EventsAreWordedAlikeEverywhere) {
    const std::string feed = "https://updates.example.org";
    const fs::path backup = fs::path("data") / "backups" / "20261214-before-0.1.0";
    // Versions are counted as whole plus rebuilt, so 1 + 2 gives the "3" in the expected text.
    // Each removed path adds one to the removed-object count.
    RepairReport mended;
    mended.objects = 12;
    mended.whole = {"1.0"};
    mended.rebuilt = {"2.0", "3.0"};
    mended.removed = {fs::path("objects") / "ab" / "cd"};
    // `broken` copies `mended` and adds one failure. Only the closing verdict changes, from
    // repaired to a count of what is still broken (1).
    RepairReport broken = mended;
    broken.failures.push_back(LibraryError::io("x", std::make_error_code(std::errc::io_error)));
    struct Case {
        std::string event;
        std::string text;
    };
    // The same helper changes its wording by which fields are set. A check with no newer version
    // names the latest one instead. A download with an error text ends in a failure clause rather
    // than "done". An empty repair report drops the removed and rebuilt parts and keeps zero
    // counts.
    const Case cases[] = {
        {events::check_found(feed, {.version = "0.2.0", .version_available = true}),
         "проверка обновлений https://updates.example.org: есть 0.2.0"},
        {events::check_found(feed, {.version = "0.2.0",
                                    .version_available = true,
                                    .update_required = true,
                                    .launcher_version = "0.3.0"}),
         "проверка обновлений https://updates.example.org: есть 0.2.0, обязательна; есть "
         "лаунчер 0.3.0"},
        {events::check_found(feed, {.version = "0.1.0"}),
         "проверка обновлений https://updates.example.org: нового нет, последняя 0.1.0"},
        {events::failed(events::check(feed), "нет связи"),
         "проверка обновлений https://updates.example.org: сбой: нет связи"},
        {events::download_done(events::download("0.2.0", std::nullopt), 41943040, 2, std::nullopt),
         "загрузка 0.2.0: получено 41943040 байт, повторов 2, готово"},
        {events::download_done(events::download("0.2.0", "0.3.0"), 0, 5, "сервер ответил 503"),
         "загрузка 0.2.0 и лаунчера 0.3.0: получено 0 байт, повторов 5, сбой: сервер ответил "
         "503"},
        {events::download(std::nullopt, "0.3.0"), "загрузка лаунчера 0.3.0"},
        {events::version_installed("0.2.0"), "установлена версия 0.2.0"},
        {events::launcher_updated("0.3.0"), "лаунчер обновлён до 0.3.0"},
        {events::launcher_put_back(fs::path("data") / "tessovar-launcher"),
         "лаунчер возвращён на место: " +
             platform::path_text(fs::path("data") / "tessovar-launcher")},
        {events::failed(events::putting_launcher_back(fs::path("data") / "tessovar-launcher"),
                        "нет доступа"),
         "возврат лаунчера " + platform::path_text(fs::path("data") / "tessovar-launcher") +
             ": сбой: нет доступа"},
        {events::launched("0.1.0", {}), "запуск 0.1.0"},
        {events::launched("0.1.0", {.backup = backup, .remember_error = std::nullopt}),
         "запуск 0.1.0, миры в резерве: " + platform::path_text(backup)},
        {events::failed(events::launch("0.1.0"), "нет версии"), "запуск 0.1.0: сбой: нет версии"},
        {events::repaired("lib", {}),
         "починка lib: проверено объектов 0, версий 0; библиотека цела"},
        {events::repaired("lib", mended),
         "починка lib: проверено объектов 12, версий 3, удалено объектов 1, собраны заново: "
         "2.0, 3.0; починено"},
        {events::repaired("lib", broken),
         "починка lib: проверено объектов 12, версий 3, удалено объектов 1, собраны заново: "
         "2.0, 3.0; осталось сломанным 1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.event, c.text);
    }
}

// A log named with every old file there is, each holding a mark of its own.
struct FullLog : ::testing::Test {
    // `dir` is declared before `log` and `file`, and members are built in declaration order, so
    // `dir.path()` already exists when they are initialised; moving it below them would read an
    // unbuilt `TempDir`.
    TempDir dir;
    ActivityLog log = ActivityLog::in(dir.path());
    fs::path file = dir / "launcher.log";
    // The number is appended to the full file name, giving `launcher.log.1`, `launcher.log.2` and
    // so on.
    fs::path old(int number) const { return dir / ("launcher.log." + std::to_string(number)); }
    // The current log is filled with `'x'` bytes and no newline, so `events()` can parse it only
    // after a write has moved it aside.
    void fill(std::uintmax_t size) {
        write_text(file, std::string(size, 'x'));
        // Old files 1 to `kActivityLogsKept` each hold "old N", so after a move their content
        // shows which slot each one came from.
        for (int number = 1; number <= kActivityLogsKept; ++number) {
            write_text(old(number), "old " + std::to_string(number));
        }
    }
    // The lines of the current log, without their times.
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        std::string text = read_text(file);
        // Each line starts with a 21-byte stamp: 20 characters of `YYYY-MM-DDThh:mm:ssZ` plus the
        // separating space. The parsing relies on every line ending in a newline, as
        // `activity_line` guarantees.
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            out.push_back(text.substr(at + 21, end - at - 21));
            at = end + 1;
        }
        return out;
    }
};

// A small log is only appended to, so no `.1` file appears. The break inside the second event is
// flattened into a space.
TEST_F(FullLog, AppendsOneLinePerEvent) {
    log.write("первое");
    log.write("второе\nс переносом");
    EXPECT_EQ(events(), (std::vector<std::string>{"первое", "второе с переносом"}));
    EXPECT_FALSE(fs::exists(old(1)));
}

// A log already at the limit is moved aside before the write. Current becomes `.1` at full size,
// `.1` becomes `.2`, `.2` becomes `.3`, and the oldest is dropped; the expected names show that
// three old files are kept.
TEST_F(FullLog, AFullLogMovesAsideAndTheOldestGoes) {
    fill(kActivityLogLimit);
    log.write("новое");
    EXPECT_EQ(events(), (std::vector<std::string>{"новое"}));
    EXPECT_EQ(fs::file_size(old(1)), kActivityLogLimit);
    EXPECT_EQ(read_text(old(2)), "old 1");
    EXPECT_EQ(read_text(old(3)), "old 2");
    EXPECT_FALSE(fs::exists(old(4)));
    EXPECT_EQ(testing::names_in(dir.path()),
              (std::vector<std::string>{"launcher.log", "launcher.log.1", "launcher.log.2",
                                        "launcher.log.3"}));
}

// Below the limit the line is appended, and the size counts bytes. "новое\n" is 5 two-byte letters
// plus a newline, 11 bytes, so the file grows by 21 + 11 = 32.
TEST_F(FullLog, ALogJustUnderTheLimitStays) {
    fill(kActivityLogLimit - 1);
    log.write("новое");
    EXPECT_EQ(fs::file_size(file), kActivityLogLimit - 1 + 21 + std::string("новое\n").size());
    EXPECT_EQ(read_text(old(1)), "old 1");
    EXPECT_EQ(read_text(old(3)), "old 3");
}

// Every failure here is silent. A missing folder is not created, a folder standing at the file's
// name is left as it is, and a default-built log writes nowhere. `names_in` confirms that `taken`
// is the only entry.
TEST(ActivityLog, ALogThatCannotBeWrittenIsSkipped) {
    TempDir dir;
    // No folder is made for it, and a folder in the file's place stays as it is.
    ActivityLog::in(dir / "missing").write("x");
    EXPECT_FALSE(fs::exists(dir / "missing"));
    fs::create_directories(dir / "taken" / "launcher.log");
    ActivityLog::in(dir / "taken").write("x");
    EXPECT_TRUE(fs::is_directory(dir / "taken" / "launcher.log"));
    ActivityLog().write("nowhere");
    EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"taken"}));
}

}  // namespace
}  // namespace tessovar::library
