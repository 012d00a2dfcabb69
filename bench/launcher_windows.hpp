#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/window_kinds.hpp"

// The measured side of the launcher benchmark: each window runs alone in a fresh process (the
// benchmark program started again with --child), so that its start-up and memory are its own.
// It prints one JSON line on standard output and ends.
namespace tessovar::bench::windows {

using Kind = WindowKind;

// This benchmark's windows, from the probe to the jobs.
inline constexpr Kind kKinds[] = {
    Kind::Probe,     Kind::LauncherStart, Kind::EmptyStart,        Kind::LauncherIdle,
    Kind::PlainIdle, Kind::EmptyIdle,     Kind::LauncherMinimised, Kind::LauncherJobs};

struct ChildOptions {
    Kind kind = Kind::Probe;
    // The launcher's data folder and the game's APPDATA, laid out by the paths below.
    std::filesystem::path data;
    double seconds = 20;  // how long an idle window is measured
    double warmup = 3;
    // Qt Quick's software renderer for a baseline window, as the launcher chose it.
    bool software = false;
    // The minimised launcher hides its window instead (no window manager to minimise it).
    bool hide = false;
    int checks = 10;       // update checks in a row
    int launches = 5;      // game starts in a row
    double idle_gaps = 2;  // seconds of the jobs window's idle turns, before any job
};

// The command line that runs `options` in `program`.
std::vector<std::string> child_args(const std::filesystem::path& program,
                                    const ChildOptions& options);
// The options when the command line is a child's (it starts with --child), else nothing.
std::optional<ChildOptions> parse_child(int argc, char** argv);

// Runs the window; `main_ns` is when main() was entered (steady clock, nanoseconds).
int run_child(const ChildOptions& options, int argc, char** argv, std::int64_t main_ns);

// Steady-clock nanoseconds: CLOCK_MONOTONIC, the same clock in every process of the machine.
std::int64_t now_ns();

// A data folder: the library, the game's saves under APPDATA, the keys and the CA the launcher
// trusts (when present), and a stand-in for the launcher's own file.
inline std::filesystem::path library_root(const std::filesystem::path& data) {
    return data / "library";
}
inline std::filesystem::path appdata(const std::filesystem::path& data) {
    return data / "appdata";
}
inline std::filesystem::path saves_folder(const std::filesystem::path& data) {
    return appdata(data) / "Tessovar" / "saves";
}
inline std::filesystem::path keys_file(const std::filesystem::path& data) {
    return data / "release_keys.txt";
}
inline std::filesystem::path ca_file(const std::filesystem::path& data) {
    return data / "ca.pem";
}
inline std::filesystem::path launcher_file(const std::filesystem::path& data) {
    return data / "bin" / "tessovar-launcher";
}
// The build the jobs window downloads; its library holds only older versions.
inline constexpr const char* kJobsVersion = "1.0.0";

// Where the jobs window's game writes one line per start.
inline std::filesystem::path launches_file(const std::filesystem::path& data) {
    return data / "launches.txt";
}

}  // namespace tessovar::bench::windows
