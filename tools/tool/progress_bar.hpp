#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace tessovar::tool {

// Sizes as the progress line and the summaries show them, in the launcher's unit: "12.5 МБ".
std::string mebibytes(std::uint64_t bytes);

// A line on the terminal's standard error, "[###---] 12.0 МБ / 40.0 МБ  8.0 МБ/с", redrawn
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
