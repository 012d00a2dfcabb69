#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace tessovar::tool {

// Sizes as the progress line and the summaries show them: "12.5 MiB".
std::string mebibytes(std::uint64_t bytes);

// A line on the terminal's standard error, "[###---] 12.0 MiB / 40.0 MiB  8.0 MiB/s", redrawn
// from two byte counters until the bar goes away (which clears the line). Nothing is drawn
// when standard error is not a terminal, so logs stay clean.
class ProgressBar {
public:
    ProgressBar(const std::atomic<std::uint64_t>& done, const std::atomic<std::uint64_t>& total);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

private:
    std::atomic<bool> finished_{false};
    std::thread drawer_;
};

}  // namespace tessovar::tool
