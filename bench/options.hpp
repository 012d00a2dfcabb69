#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

// The command line of the benchmark programs: the options every one takes, and each one's own.
namespace tessovar::bench {

// What every benchmark's command line sets: --rounds N, --quick and --json FILE.
struct CommonOptions {
    int rounds = 3;
    // Much less data or time: a smoke run whose figures mean nothing.
    bool quick = false;
    // Where the results go.
    std::filesystem::path json;
};

// One option: its name, whether a value follows it, and what it does with that value (null for
// an option without one); false when the value is bad.
struct Option {
    std::string_view name;
    bool takes_value = false;
    std::function<bool(const char* value)> take;
};

// --seconds S, which the window benchmarks take: how long each window is measured, above 0.
Option seconds_option(double& seconds);

// Reads the common options into `common` and the benchmark's `own` ones. False when anything is
// wrong: an unknown option, a missing value or a bad one (--rounds below 1).
bool read_options(int argc, char** argv, CommonOptions& common, std::span<const Option> own = {});

}  // namespace tessovar::bench
