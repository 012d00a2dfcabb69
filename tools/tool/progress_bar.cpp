/*
 * Draws a progress line from a separate thread that polls two atomic counters every 200 ms until
 * the owning ProgressBar is destroyed. The destructor sets finished_ and joins that thread, so the
 * counters must outlive the bar. When standard error is not a terminal, no thread is started and
 * the destructor has nothing to join.
 */
#include "tools/tool/progress_bar.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/process.hpp"

namespace tessovar::tool {

namespace {

void draw(const std::atomic<std::uint64_t>& done_bytes,
          const std::atomic<std::uint64_t>& total_bytes, const std::atomic<bool>& finished) {
    using Clock = std::chrono::steady_clock;
    auto started = Clock::now();
    while (!finished.load()) {
        std::uint64_t done = done_bytes.load();
        std::uint64_t total = total_bytes.load();
        double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        // A zero total gives an empty bar instead of dividing by zero, and done above total is
        // capped at a full bar. Example: 12 MiB done of 40 MiB gives 0.3, so 9 of the 30 cells are
        // filled.
        double fraction = total == 0 ? 0.0 : std::min(1.0, static_cast<double>(done) / total);
        int filled = static_cast<int>(fraction * 30);
        fmt::print(stderr, "\r[{}{}] {} / {}  {}/с   ", std::string(filled, '#'),
                   std::string(30 - filled, '-'), mebibytes(done), mebibytes(total),
                   mebibytes(seconds > 0 ? static_cast<std::uint64_t>(done / seconds) : 0));
        std::fflush(stderr);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // Overwrites 72 columns with spaces and returns to the line start, so the last drawn bar
    // vanishes before other output.
    fmt::print(stderr, "\r{}\r", std::string(72, ' '));
}

}  // namespace

std::string mebibytes(std::uint64_t bytes) {
    return fmt::format("{:.1f} МБ", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

ProgressBar::ProgressBar(const std::atomic<std::uint64_t>& done,
                         const std::atomic<std::uint64_t>& total) {
    if (platform::stderr_is_terminal()) {
        drawer_ = std::thread(draw, std::cref(done), std::cref(total), std::cref(finished_));
    }
}

ProgressBar::~ProgressBar() {
    // Join can block for up to one 200 ms sleep while the drawer wakes and sees the flag.
    finished_.store(true);
    if (drawer_.joinable()) {
        drawer_.join();
    }
}

}  // namespace tessovar::tool
