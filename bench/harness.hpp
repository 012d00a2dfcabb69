#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "library/error.hpp"

// What every benchmark needs around the code it measures: a scratch folder, baseline tools,
// timing, pseudo-random data. Failures here are fatal to the run, so they throw.
namespace tessovar::bench {

// A setup step or a tool failed; the run stops with this message.
struct BenchError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The value of a library call, or a BenchError with the library's own message.
template <class T>
T need(std::expected<T, library::LibraryError> result, std::string_view what) {
    if (!result) {
        throw BenchError(std::string(what) + ": " + result.error().message());
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

// Wall-clock seconds one call takes.
template <class F>
double time_call(F&& work) {
    auto start = std::chrono::steady_clock::now();
    std::forward<F>(work)();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values);

// Megabytes (10^6 bytes) per second.
double to_mb_per_s(std::uint64_t bytes, double seconds);

// One line of progress on the terminal, shown at once.
void say(const std::string& line);

// Runs ours and the baseline once each per round, swapping who goes first every round so that
// neither always inherits the other's leftovers, and says the round's `line` after each.
void alternate(int rounds, const std::function<void()>& ours, const std::function<void()>& baseline,
               const std::function<std::string(int round)>& line);

// Runs a program from PATH with `args` (no shell) and waits; its standard output goes to
// `output`. Throws when it cannot start or does not exit with 0.
void run_tool(const std::vector<std::string>& args,
              const std::filesystem::path& output = "/dev/null");

// What a finished program used, as the kernel counted it.
struct ToolUsage {
    std::uint64_t max_rss_kib = 0;  // peak resident set of the process itself
};

// run_tool that also reports the program's peak memory; its standard error goes to `errors`
// (shown in the failure message) instead of the terminal, so progress output cannot slow it.
ToolUsage run_measured(const std::vector<std::string>& args, const std::filesystem::path& output,
                       const std::filesystem::path& errors);

// Writes every dirty page back before a timed step, so that one side never pays for the
// writeback the other side (or a cleanup) left behind.
void settle();

// Reads a file once and drops the bytes, so that later reads come from the page cache.
void read_through(const std::filesystem::path& path);

// Ctrl-C and SIGTERM only set a flag; `check_interrupted` throws at the next safe point so
// that the scratch folder is still removed. SIGPIPE is ignored for the same reason.
void watch_interrupts();
void check_interrupted();

// The 1-minute load average, to show how busy the machine was.
double load_average();

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Deterministic pseudo-random bytes (splitmix64): incompressible enough for file contents,
// and the same on every run.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next();
    // A number in [low, high].
    std::uint64_t between(std::uint64_t low, std::uint64_t high);
    void fill(char* bytes, std::size_t size);
    std::string bytes(std::size_t size);

private:
    std::uint64_t state_;
};

// Creates (or replaces) `path` with `size` bytes of noise, making its folder first.
void write_noise_file(const std::filesystem::path& path, std::uint64_t size, Noise& noise);

// How many regular files and folders a folder holds, and the files' bytes, recursively.
struct TreeSize {
    std::uint64_t files = 0;
    std::uint64_t folders = 0;
    std::uint64_t bytes = 0;
};
TreeSize tree_size(const std::filesystem::path& folder);

void remove_tree(const std::filesystem::path& path);

// A benchmark program's main: its options (or the usage text and status 2), then its run, with
// any failure reported as one line under the program's name and status 1.
template <class Options, class Run>
int benchmark_main(const char* name, const char* usage, const std::optional<Options>& options,
                   Run run) {
    if (!options) {
        std::fputs(usage, stderr);
        return 2;
    }
    try {
        return run(*options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", name, error.what());
        return 1;
    }
}

}  // namespace tessovar::bench
