#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessovar::bench {

// What a figure must reach: its ratio against the baseline, or our own figure when there is
// no baseline tool.
struct Goal {
    enum class Of { Ratio, Ours };
    enum class Bound { AtMost, AtLeast, Below };

    Of of = Of::Ratio;
    Bound bound = Bound::AtMost;
    double limit = 0;

    bool met(double value) const;
    std::string text(const std::string& unit) const;
};

// One benchmark's samples, ours and the baseline tool's, taken alternately in the same run.
struct Figure {
    std::string name;
    std::string workload;  // what was measured, for the notes under the table
    std::string unit;      // of the samples: "ms" or "MB/s"
    std::vector<double> ours;
    std::string baseline_tool;  // empty when there is no baseline
    std::vector<double> baseline;
    Goal goal;

    double ours_median() const;
    std::optional<double> baseline_median() const;
    // Ours over the baseline's medians, in the unit's sense: a time ratio for "ms", a
    // throughput ratio for "MB/s".
    std::optional<double> ratio() const;
    bool met() const;
};

struct RunInfo {
    std::string title = "TESSOVAR library benchmarks";
    int rounds = 0;
    bool quick = false;
    std::filesystem::path scratch;
    double load_at_start = 0;
    double load_at_end = 0;
};

// The table, then a note per benchmark on its workload, then how many goals were met.
void print_report(const RunInfo& run, const std::vector<Figure>& figures,
                  const std::filesystem::path& json_file);

// The same figures with every sample, as JSON.
void write_report_json(const RunInfo& run, const std::vector<Figure>& figures,
                       const std::filesystem::path& path);

// Notes the load at the end, writes the JSON and prints the table; the last step of every run.
void finish_report(RunInfo& run, const std::vector<Figure>& figures,
                   const std::filesystem::path& json_file);

}  // namespace tessovar::bench
