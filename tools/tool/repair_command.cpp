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
#include "tools/tool/library_turn.hpp"
#include "tools/tool/progress_bar.hpp"

namespace tessovar::tool {

namespace {

constexpr const char* kRepairUsage =
    "использование: tessovar-tool repair --root LIBRARY [--json] [--lock-wait SECONDS]\n"
    "         [--verbose]\n"
    "Сверяет хэш каждого объекта хранилища с его именем и папку каждой версии с её записью,\n"
    "затем чинит, что может: испорченные объекты удаляет (следующее обновление скачает их\n"
    "снова), повреждённые папки собирает заново из хранилища, версии, чьих файлов нет в\n"
    "хранилище, убирает (следующее обновление предложит их снова), остатки незаконченных\n"
    "установок удаляет. Завершается с кодом 1, если что-то осталось сломанным. Пока\n"
    "библиотеку пишет другой процесс, ждёт своей очереди до --lock-wait секунд (по умолчанию\n"
    "15). Итог и всё, что не починилось, дописывает в журнал LIBRARY/launcher.log; --verbose\n"
    "печатает те же строки и в поток ошибок.\n";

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

void print_json(const library::RepairReport& report, std::uint64_t bytes) {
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
    // Paths and texts come from the disk and may hold any bytes; show them rather than fail.
    fmt::print("{}\n", out.dump(2, ' ', false, json::Json::error_handler_t::replace));
}

void print_text(const library::RepairReport& report, std::uint64_t bytes) {
    std::size_t versions = report.whole.size() + report.rebuilt.size() + report.dropped.size();
    fmt::print("проверено объектов: {} ({}), версий: {}\n", report.objects, mebibytes(bytes),
               versions);
    for (const auto& path : report.removed) {
        fmt::print("удалён из хранилища: {}\n", platform::path_text(path));
    }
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
    if (report.was_whole()) {
        fmt::print("библиотека цела\n");
    } else if (report.unreadable.empty() && report.failures.empty()) {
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
        if (auto known = args->only({"--root", "--lock-wait"}); !known) {
            args = std::unexpected(known.error());
        }
    }
    if (args && !args->positional().empty()) {
        args = std::unexpected(fmt::format("лишний аргумент {}", args->positional()[0]));
    }
    auto root = args ? args->required("--root") : std::unexpected(args.error());
    if (!root) {
        fmt::print(stderr, "tessovar-tool repair: {}\n{}", root.error(), kRepairUsage);
        return 2;
    }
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
    if (!turn) {
        log.write(library::events::failed(subject, turn.error()));
        fmt::print(stderr, "{}\n", turn.error());
        return 1;
    }
    library::RepairProgress progress;
    auto report = [&] {
        ProgressBar bar(progress.done, progress.total);
        return library::repair_library(folder, progress);
    }();
    if (!report) {
        log.write(library::events::failed(subject, report.error().message()));
        if (args->flag("--json")) {
            print_json_error(report.error().message());
        } else {
            fmt::print(stderr, "{}\n", report.error().message());
        }
        return 1;
    }
    log.write(library::events::repaired(shown, *report));
    for (const auto* errors : {&report->unreadable, &report->failures}) {
        for (const auto& error : *errors) {
            log.write(library::events::failed(subject, error.message()));
        }
    }
    if (args->flag("--json")) {
        print_json(*report, progress.done.load());
    } else {
        print_text(*report, progress.done.load());
    }
    return report->unreadable.empty() && report->failures.empty() ? 0 : 1;
}

}  // namespace tessovar::tool
