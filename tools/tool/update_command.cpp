#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "library/library.hpp"
#include "platform/process.hpp"
#include "tools/tool/args.hpp"
#include "tools/tool/commands.hpp"
#include "tools/tool/feed_args.hpp"
#include "tools/tool/library_turn.hpp"
#include "update/download.hpp"

namespace tessovar::tool {

namespace {

constexpr const char* kUpdateUsage =
    "usage: tessovar-tool update --feed URL [--channel C] --root LIBRARY [--keys FILE]\n"
    "         [--ca FILE] [--exe PATH] [--lock-wait SECONDS]\n"
    "Checks the update server and installs what it offers into the library. --exe names the\n"
    "launcher file a launcher build would replace; without it no launcher build is fetched.\n"
    "While another process writes the library, waits for its turn up to --lock-wait seconds\n"
    "(default 15).\n";

std::string mebibytes(std::uint64_t bytes) {
    return fmt::format("{:.1f} MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

// Redraws one line on the terminal until the work is done.
void draw_progress(const update::Progress& progress, const std::atomic<bool>& finished) {
    using Clock = std::chrono::steady_clock;
    auto started = Clock::now();
    while (!finished.load()) {
        std::uint64_t done = progress.done.load();
        std::uint64_t total = progress.total.load();
        double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        double fraction = total == 0 ? 0.0 : std::min(1.0, static_cast<double>(done) / total);
        int filled = static_cast<int>(fraction * 30);
        fmt::print(stderr, "\r[{}{}] {} / {}  {}/s   ", std::string(filled, '#'),
                   std::string(30 - filled, '-'), mebibytes(done), mebibytes(total),
                   mebibytes(seconds > 0 ? static_cast<std::uint64_t>(done / seconds) : 0));
        std::fflush(stderr);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    fmt::print(stderr, "\r{}\r", std::string(72, ' '));
}

}  // namespace

int update_command(std::span<const std::string> raw) {
    auto args = Args::parse(raw, {"--help"});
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
    auto fed = check_feed(*args);
    if (!fed) {
        fmt::print(stderr, "{}\n", fed.error());
        return 1;
    }
    const auto& [updater, library, exe, check] = *fed;
    if (!check.version_available && !(check.launcher_update && exe)) {
        fmt::print("nothing to install: {} is the newest\n", check.manifest.version);
        return 0;
    }

    auto turn = take_library_turn(library.root, "update", *wait);
    if (!turn) {
        fmt::print(stderr, "{}\n", turn.error());
        return 1;
    }
    update::Progress progress;
    std::atomic<bool> finished{false};
    std::thread bar;
    if (platform::stderr_is_terminal()) {
        bar = std::thread(draw_progress, std::cref(progress), std::cref(finished));
    }
    auto result = update::install_update(updater, library, check, exe, progress);
    finished.store(true);
    if (bar.joinable()) {
        bar.join();
    }
    if (!result) {
        fmt::print(stderr, "{}\n", result.error().message());
        return 1;
    }
    if (result->version) {
        fmt::print("installed {} ({} downloaded)\n", *result->version,
                   mebibytes(progress.done.load()));
    }
    if (result->launcher_version) {
        fmt::print("launcher {} swapped in: it runs after a restart\n", *result->launcher_version);
    }
    return 0;
}

}  // namespace tessovar::tool
