/*
 * Implements the repair subcommand. It validates the options and takes the library's turn only
 * when the folder exists, and that lock object stays alive until the command returns. It then
 * restores a launcher left by an interrupted swap and runs library::repair_library behind a
 * progress bar. The resulting RepairReport is logged to the activity log and printed as text or
 * JSON. The exit code is 0 only when nothing stayed unreadable or failed and the launcher step did
 * not fail, 2 for bad arguments, and 1 otherwise.
 */
#include <fmt/format.h>

#include <cstdio>
#include <optional>

#include "library/json_text.hpp"
#include "library/library.hpp"
#include "library/repair.hpp"
#include "platform/files.hpp"
#include "tools/tool/activity.hpp"
#include "tools/tool/args.hpp"
#include "tools/tool/commands.hpp"
#include "tools/tool/launcher_file.hpp"
#include "tools/tool/library_turn.hpp"
#include "tools/tool/progress_bar.hpp"
#include "update/product.hpp"

namespace tessovar::tool {

namespace {

constexpr const char* kRepairUsage =
    "использование: tessovar-tool repair --root LIBRARY [--exe PATH] [--json]\n"
    "         [--lock-wait SECONDS] [--verbose]\n"
    "Сверяет хэш каждого объекта хранилища с его именем и папку каждой версии с её записью,\n"
    "затем чинит, что может: испорченные объекты удаляет (следующее обновление скачает их\n"
    "снова), повреждённые папки собирает заново из хранилища, версии, чьих файлов нет в\n"
    "хранилище, убирает (следующее обновление предложит их снова), остатки незаконченных\n"
    "установок удаляет. Файл лаунчера (--exe, по умолчанию tessovar-launcher в LIBRARY)\n"
    "возвращает на место, если замена лаунчера прервалась между двумя переименованиями и\n"
    "прежняя сборка осталась только под именем .old. Завершается с кодом 1, если что-то\n"
    "осталось сломанным. Пока библиотеку пишет другой процесс, ждёт своей очереди до\n"
    "--lock-wait секунд (по умолчанию 15). Итог и всё, что не починилось, дописывает в журнал\n"
    "LIBRARY/launcher.log; --verbose печатает те же строки и в поток ошибок.\n";

// These helpers turn report lists into JSON arrays of strings. Paths go through path_text, and
// errors become their messages.
json::Json texts(const std::vector<std::string>& items) {
    json::Json out = json::Json::array();
    for (const std::string& item : items) {
        out.push_back(item);
    }
    return out;
}

json::Json paths(const std::vector<std::filesystem::path>& items) {
    json::Json out = json::Json::array();
    for (const auto& item : items) {
        out.push_back(platform::path_text(item));
    }
    return out;
}

json::Json messages(const std::vector<library::LibraryError>& errors) {
    json::Json out = json::Json::array();
    for (const auto& error : errors) {
        out.push_back(error.message());
    }
    return out;
}

// What the repair did to the launcher file: put it back (its path), or nothing.
using LauncherPutBack = std::optional<std::filesystem::path>;

// A launcher failure is appended to "failures", so JSON readers see one list of what stayed
// broken. "launcher_put_back" is null when nothing was restored.
void print_json(const library::RepairReport& report, std::uint64_t bytes,
                const LauncherPutBack& launcher,
                const std::optional<std::string>& launcher_failure) {
    json::Json out = json::Json::object();
    out["objects"] = report.objects;
    out["bytes"] = bytes;
    out["removed"] = paths(report.removed);
    out["sealed"] = report.sealed;
    out["whole"] = texts(report.whole);
    out["rebuilt"] = texts(report.rebuilt);
    out["dropped"] = texts(report.dropped);
    out["leftovers"] = paths(report.leftovers);
    out["unreadable"] = messages(report.unreadable);
    out["failures"] = messages(report.failures);
    if (launcher_failure) {
        out["failures"].push_back(*launcher_failure);
    }
    out["launcher_put_back"] =
        launcher ? json::Json(platform::path_text(*launcher)) : json::Json(nullptr);
    // Paths and texts come from the disk and may hold any bytes; show them rather than fail.
    fmt::print("{}\n", out.dump(2, ' ', false, json::Json::error_handler_t::replace));
}

void print_text(const library::RepairReport& report, std::uint64_t bytes,
                const LauncherPutBack& launcher,
                const std::optional<std::string>& launcher_failure) {
    // The versions checked are every whole, rebuilt or dropped version. Example: 5 whole, 1
    // rebuilt and 2 dropped print "версий: 8".
    std::size_t versions = report.whole.size() + report.rebuilt.size() + report.dropped.size();
    fmt::print("проверено объектов: {} ({}), версий: {}\n", report.objects, mebibytes(bytes),
               versions);
    for (const auto& path : report.removed) {
        fmt::print("удалён из хранилища: {}\n", platform::path_text(path));
    }
    // The count of sealed objects is shown only when the repair actually sealed some.
    if (report.sealed > 0) {
        fmt::print("объекты сделаны только для чтения: {}\n", report.sealed);
    }
    for (const std::string& id : report.rebuilt) {
        fmt::print("{}: папка версии собрана заново из хранилища\n", id);
    }
    for (const std::string& id : report.dropped) {
        fmt::print(
            "{}: в хранилище нет её файлов; версия убрана, следующее обновление "
            "предложит её снова\n",
            id);
    }
    for (const auto& path : report.leftovers) {
        fmt::print("удалена лишняя папка: {}\n", platform::path_text(path));
    }
    for (const auto& error : report.unreadable) {
        fmt::print("не читается, оставлено как есть: {}\n", error.message());
    }
    for (const auto& error : report.failures) {
        fmt::print("не починить: {}\n", error.message());
    }
    if (launcher) {
        fmt::print("лаунчер возвращён на место: {}\n", platform::path_text(*launcher));
    }
    if (launcher_failure) {
        fmt::print("не починить: {}\n", *launcher_failure);
    }
    // mended means nothing stayed broken. "библиотека цела" needs a whole report and no launcher
    // restored, and any other mended case prints "починено". When not mended, neither closing line
    // is printed; the "не починить" lines above and exit code 1 carry the outcome.
    bool mended = report.unreadable.empty() && report.failures.empty() && !launcher_failure;
    if (report.was_whole() && !launcher && mended) {
        fmt::print("библиотека цела\n");
    } else if (mended) {
        fmt::print("починено\n");
    }
}

}  // namespace

int repair_command(std::span<const std::string> raw) {
    auto args = Args::parse(raw, {"--json", "--help", "--verbose"});
    if (args && args->flag("--help")) {
        fmt::print("{}", kRepairUsage);
        return 0;
    }
    if (args) {
        // --json, --help and --verbose were declared as flags in parse; only these three options
        // may take values.
        if (auto known = args->only({"--root", "--exe", "--lock-wait"}); !known) {
            args = std::unexpected(known.error());
        }
    }
    // Positional arguments are refused, and the first one is named in the error.
    if (args && !args->positional().empty()) {
        args = std::unexpected(fmt::format("лишний аргумент {}", args->positional()[0]));
    }
    // Any earlier argument error is carried through root, so it is printed once with the usage and
    // exits 2.
    auto root = args ? args->required("--root") : std::unexpected(args.error());
    if (!root) {
        fmt::print(stderr, "tessovar-tool repair: {}\n{}", root.error(), kRepairUsage);
        return 2;
    }
    // Read after --root so that a missing root is reported first. An absent option yields the
    // default wait.
    auto wait = lock_wait(*args);
    if (!wait) {
        fmt::print(stderr, "tessovar-tool repair: {}\n{}", wait.error(), kRepairUsage);
        return 2;
    }
    const library::ActivityLog log = activity_log(*args);
    const std::filesystem::path folder = platform::utf8_path(*root);
    const std::filesystem::path shown = logged_path(folder);
    const std::string subject = library::events::repair(shown);
    // A missing library is not created for the lock: the repair says what is missing.
    auto turn = take_library_turn_if_there(folder, "repair", *wait);
    // A lock failure is logged and printed, and exits 1 rather than 2 because the arguments were
    // valid.
    if (!turn) {
        log.write(library::events::failed(subject, turn.error()));
        fmt::print(stderr, "{}\n", turn.error());
        return 1;
    }
    // The launcher beside the library (installed, or a folder carried along) unless named.
    const std::filesystem::path exe =
        args->path("--exe").value_or(folder / update::kLauncherFileName);
    // A launcher failure does not stop the repair. It is kept for the report and forces exit code
    // 1. When put_back is true, the path is recorded for the output.
    auto put_back = put_launcher_back(folder, exe, "repair", *wait, log);
    std::optional<std::string> launcher_failure;
    if (!put_back) {
        launcher_failure = put_back.error();
    }
    LauncherPutBack launcher;
    if (put_back && *put_back) {
        launcher = exe;
    }
    library::RepairProgress progress;
    // The bar lives only inside this lambda, so its destructor joins the drawer and clears the
    // line before anything else is printed.
    auto report = [&] {
        ProgressBar bar(progress.done, progress.total);
        return library::repair_library(folder, progress);
    }();
    // When the repair fails as a whole, only that error is printed, as JSON or on standard error,
    // and the launcher result goes unreported.
    if (!report) {
        log.write(library::events::failed(subject, report.error().message()));
        if (args->flag("--json")) {
            print_json_error(report.error().message());
        } else {
            fmt::print(stderr, "{}\n", report.error().message());
        }
        return 1;
    }
    // The summary is logged first, then one failed line per unreadable entry and per failure. The
    // launcher failure is not logged again, since put_launcher_back already logged it.
    log.write(library::events::repaired(shown, *report));
    for (const auto* errors : {&report->unreadable, &report->failures}) {
        for (const auto& error : *errors) {
            log.write(library::events::failed(subject, error.message()));
        }
    }
    if (args->flag("--json")) {
        // The byte total shown is the repair's own progress counter, read after the repair has
        // finished.
        print_json(*report, progress.done.load(), launcher, launcher_failure);
    } else {
        print_text(*report, progress.done.load(), launcher, launcher_failure);
    }
    // Exit 0 needs the same three conditions as mended in print_text.
    return report->unreadable.empty() && report->failures.empty() && !launcher_failure ? 0 : 1;
}

}  // namespace tessovar::tool
