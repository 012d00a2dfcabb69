/*
 * Runs the tool's update command. It parses the arguments, and with --exe first restores a
 * launcher file stranded under its old name. It then checks the feed and installs what is offered
 * while holding the library's turn, with a progress bar fed by the shared Progress counters. It
 * logs the download whether or not it succeeded. Exit statuses follow the usage text: 0 for done
 * or nothing to do, 1 for a failure, 2 for bad arguments, and kGameOnly when the game went in but
 * the launcher build did not.
 */
#include <fmt/format.h>

#include <cstdio>

#include "library/library.hpp"
#include "platform/files.hpp"
#include "tools/tool/activity.hpp"
#include "tools/tool/args.hpp"
#include "tools/tool/commands.hpp"
#include "tools/tool/feed_args.hpp"
#include "tools/tool/launcher_file.hpp"
#include "tools/tool/library_turn.hpp"
#include "tools/tool/progress_bar.hpp"
#include "update/download.hpp"

namespace tessovar::tool {

namespace {

constexpr const char* kUpdateUsage =
    "использование: tessovar-tool update --feed URL [--channel C] --root LIBRARY [--keys FILE]\n"
    "         [--ca FILE] [--exe PATH] [--lock-wait SECONDS] [--verbose]\n"
    "Проверяет сервер обновлений и ставит в библиотеку то, что он предлагает. --exe называет\n"
    "файл лаунчера, который заменит новая сборка лаунчера; без него сборка лаунчера не\n"
    "скачивается. Если прошлая замена прервалась между двумя переименованиями и файла\n"
    "лаунчера нет, а прежняя сборка лежит под именем .old, сначала возвращает её на место.\n"
    "Пока библиотеку пишет другой процесс, ждёт своей очереди до --lock-wait секунд\n"
    "(по умолчанию 15). Проверку, загрузку (байты и повторы запросов) и установку дописывает\n"
    "в журнал LIBRARY/launcher.log; --verbose печатает те же строки и в поток ошибок.\n"
    "Код завершения: 0 — всё поставлено (или ставить нечего); 1 — сбой, ничего не\n"
    "поставлено; 2 — неверные аргументы; 3 — игра поставлена, а новая сборка лаунчера нет\n"
    "(причина — в потоке ошибок).\n";

// The exit status when the game build was installed and the launcher build was not.
constexpr int kGameOnly = 3;

}  // namespace

int update_command(std::span<const std::string> raw) {
    auto args = Args::parse(raw, {"--help", "--verbose"});
    // --help is honoured before the completeness check, so it prints the usage even when required
    // options are absent.
    if (args && args->flag("--help")) {
        fmt::print("{}", kUpdateUsage);
        return 0;
    }
    if (!args || !feed_args_complete(*args)) {
        fmt::print(stderr, "{}", kUpdateUsage);
        return 2;
    }
    auto wait = lock_wait(*args);
    if (!wait) {
        fmt::print(stderr, "{}\n{}", wait.error(), kUpdateUsage);
        return 2;
    }
    // The log is made before the put-back so that the restore is written to launcher.log too.
    const library::ActivityLog log = activity_log(*args);
    // A swap of the launcher file stopped between its renames left no launcher there: it is
    // put back before the check looks at it.
    if (auto exe = args->path("--exe")) {
        auto put_back = put_launcher_back(*args->path("--root"), *exe, "update", *wait, log);
        if (!put_back) {
            fmt::print(stderr, "{}\n", put_back.error());
            return 1;
        }
        // True means the file was actually moved back; the flush keeps this line ahead of any
        // error printed later on stderr.
        if (*put_back) {
            fmt::print("лаунчер возвращён на место: {}\n", platform::path_text(*exe));
            std::fflush(stdout);
        }
    }
    auto fed = check_feed(*args, log);
    if (!fed) {
        fmt::print(stderr, "{}\n", fed.error());
        return 1;
    }
    // offered is copied into check below so that only the local copy loses its launcher update.
    const auto& [updater, library, exe, offered] = *fed;
    // Without --exe there is no launcher file to replace: the game is installed and a
    // launcher build on the site is left there, as the usage says.
    update::UpdateCheck check = offered;
    if (!exe) {
        check.launcher_update.reset();
    }
    // For example, a second run after installing 1.0.0 without --exe finds only the launcher
    // build, drops it, and stops here with status 0.
    if (!check.version_available && !check.launcher_update) {
        fmt::print("устанавливать нечего: {} — самая новая версия\n", check.manifest.version);
        return 0;
    }

    update::Progress progress;
    // The library turn and the progress bar are locals of this lambda, so both are destroyed
    // before the download is logged and the result printed.
    auto result = [&]() -> std::expected<update::InstallResult, std::string> {
        auto turn = take_library_turn(library.root, "update", *wait);
        if (!turn) {
            return std::unexpected(turn.error());
        }
        ProgressBar bar(progress.done, progress.total);
        auto installed = update::install_update(updater, library, check, exe, progress);
        if (!installed) {
            return std::unexpected(installed.error().message());
        }
        return *installed;
    }();
    // Called on failure as well, so an interrupted or failed download still leaves its line in the
    // log.
    log_download(log, check, progress, result);
    if (!result) {
        fmt::print(stderr, "{}\n", result.error());
        return 1;
    }
    if (result->version) {
        fmt::print("установлена версия {} (скачано {})\n", *result->version,
                   mebibytes(progress.done.load()));
    }
    if (result->launcher_version) {
        fmt::print("лаунчер обновлён до {}: новый заработает после перезапуска\n",
                   *result->launcher_version);
    }
    // The game may already be in place here: the installed line went to stdout and is flushed
    // first, then the launcher reason goes to stderr.
    if (result->launcher_failure) {
        std::fflush(stdout);
        fmt::print(stderr, "лаунчер не обновлён: {}\n", result->launcher_failure->message());
        return kGameOnly;
    }
    return 0;
}

}  // namespace tessovar::tool
