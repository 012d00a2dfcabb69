/*
 * Turns the benchmarks' samples into a verdict per figure and reports it both as a printed table
 * and as JSON. A Figure takes the medians of its own samples and of the baseline's. Its ratio is
 * our median over the baseline's. Its Goal is checked against either that ratio or our own median.
 * finish_report records the final load average, then writes the JSON, and only then prints the
 * table.
 */
#include "bench/report.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "bench/harness.hpp"

namespace tessovar::bench {

namespace fs = std::filesystem;

namespace {

// Three significant digits or so: "0.412", "41.2", "1890".
std::string number(double value) {
    // Values below 1, negative ones included, take three decimals: -5 gives "-5.000" and 0.4123
    // gives "0.412".
    if (value >= 100) {
        return fmt::format("{:.0f}", value);
    }
    if (value >= 10) {
        return fmt::format("{:.1f}", value);
    }
    if (value >= 1) {
        return fmt::format("{:.2f}", value);
    }
    return fmt::format("{:.3f}", value);
}

std::string result_text(const Figure& figure) {
    return figure.met() ? "met" : "NOT MET";
}

}  // namespace

// AtMost includes the limit and Below does not. With a limit of 16.7, the value 16.7 meets AtMost
// but fails Below.
bool Goal::met(double value) const {
    switch (bound) {
        case Bound::AtMost:
            return value <= limit;
        case Bound::AtLeast:
            return value >= limit;
        case Bound::Below:
            return value < limit;
    }
    // Reached only by a Bound outside the three named values.
    return false;
}

std::string Goal::text(const std::string& unit) const {
    // Gives, for example, "ratio <= 1.50x" for a ratio goal, or "< 16.7 ms" for our own figure.
    const char* sign = bound == Bound::AtMost ? "<=" : bound == Bound::AtLeast ? ">=" : "<";
    if (of == Of::Ratio) {
        return fmt::format("ratio {} {:.2f}x", sign, limit);
    }
    return fmt::format("{} {} {}", sign, number(limit), unit);
}

double Figure::ours_median() const {
    return median(ours);
}

std::optional<double> Figure::baseline_median() const {
    // No baseline gives no median, so the table shows "-" and the JSON shows null.
    if (baseline.empty()) {
        return std::nullopt;
    }
    return median(baseline);
}

std::optional<double> Figure::ratio() const {
    auto theirs = baseline_median();
    // Also none when the baseline median is zero or negative, so there is never a division by it.
    // Medians of 30 and 20 give 1.50.
    if (!theirs || *theirs <= 0) {
        return std::nullopt;
    }
    return ours_median() / *theirs;
}

bool Figure::met() const {
    // A goal on our own figure ignores the baseline entirely. A ratio goal with no ratio counts as
    // not met.
    if (goal.of == Goal::Of::Ours) {
        return goal.met(ours_median());
    }
    auto value = ratio();
    return value && goal.met(*value);
}

void print_report(const RunInfo& run, const std::vector<Figure>& figures,
                  const fs::path& json_file) {
    fmt::print("\n{}: medians of {} rounds, ours and the baseline alternately\n", run.title,
               run.rounds);
    if (run.quick) {
        fmt::print("QUICK RUN: reduced data, the figures say nothing about the goals\n");
    }
    fmt::print("load average {:.2f} at the start, {:.2f} at the end\n\n", run.load_at_start,
               run.load_at_end);

    // The baseline column fits the longest tool name ("curl+sha256sum" is longer than most).
    std::size_t tool_width = 13;
    for (const Figure& figure : figures) {
        // Plus one for the space after the name. "curl+sha256sum" has 14 characters, so the width
        // becomes 15.
        tool_width = std::max(tool_width, figure.baseline_tool.size() + 1);
    }
    const std::size_t baseline_width = tool_width + 9;
    // The baseline column's width is passed as an argument, filling the nested {}.
    constexpr auto kRow = "{:<17} {:>12}  {:<{}} {:>7}  {:<16} {}\n";
    fmt::print(kRow, "benchmark", "ours", "baseline", baseline_width, "ratio", "goal", "result");
    int met = 0;
    for (const Figure& figure : figures) {
        std::string ours = number(figure.ours_median()) + " " + figure.unit;
        std::string baseline = "-";
        if (auto theirs = figure.baseline_median()) {
            // The tool name is padded to tool_width, then the median and unit follow.
            baseline = fmt::format("{:<{}}{} {}", figure.baseline_tool, tool_width, number(*theirs),
                                   figure.unit);
        }
        auto ratio = figure.ratio();
        std::string ratio_text = ratio ? fmt::format("{:.2f}x", *ratio) : "-";
        fmt::print(kRow, figure.name, ours, baseline, baseline_width, ratio_text,
                   figure.goal.text(figure.unit), result_text(figure));
        met += figure.met() ? 1 : 0;
    }
    fmt::print("\n");
    for (const Figure& figure : figures) {
        fmt::print("{}: {}\n", figure.name, figure.workload);
    }
    fmt::print("\n{} of {} goals met. Every sample: {}\n", met, figures.size(), json_file.string());
}

void write_report_json(const RunInfo& run, const std::vector<Figure>& figures,
                       const fs::path& path) {
    // ordered_json keeps keys in insertion order, so the file reads in the same order as the
    // table.
    nlohmann::ordered_json out;
    out["title"] = run.title;
    out["rounds"] = run.rounds;
    out["quick"] = run.quick;
    out["scratch"] = run.scratch.string();
    out["load_average"] = {{"start", run.load_at_start}, {"end", run.load_at_end}};
    out["results"] = nlohmann::ordered_json::array();
    for (const Figure& figure : figures) {
        nlohmann::ordered_json item;
        item["name"] = figure.name;
        item["workload"] = figure.workload;
        item["unit"] = figure.unit;
        item["ours"] = {{"median", figure.ours_median()}, {"samples", figure.ours}};
        if (auto theirs = figure.baseline_median()) {
            item["baseline"] = {
                {"tool", figure.baseline_tool}, {"median", *theirs}, {"samples", figure.baseline}};
        } else {
            item["baseline"] = nullptr;
        }
        if (auto ratio = figure.ratio()) {
            item["ratio"] = *ratio;
        } else {
            item["ratio"] = nullptr;
        }
        item["goal"] = figure.goal.text(figure.unit);
        item["met"] = figure.met();
        out["results"].push_back(std::move(item));
    }
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::trunc);
    file << out.dump(2) << '\n';
    // The stream's state also reflects failed earlier writes, so any failure throws here.
    if (!file.flush()) {
        throw BenchError("cannot write " + path.string());
    }
}

void finish_report(RunInfo& run, const std::vector<Figure>& figures,
                   const std::filesystem::path& json_file) {
    // Taken before either output so that both carry it. The JSON is written first, so a failed
    // write throws before anything is printed.
    run.load_at_end = load_average();
    write_report_json(run, figures, json_file);
    print_report(run, figures, json_file);
}

}  // namespace tessovar::bench
