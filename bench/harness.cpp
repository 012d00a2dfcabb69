/*
 * Provides the benchmark helpers: statistics, alternating timing rounds, running external tools
 * with their peak memory, interrupt handling, scratch folders, seeded noise data and tree
 * measurements. Interrupts go through one process-wide flag. watch_interrupts installs the handler
 * that sets it, and check_interrupted turns it into a BenchError. alternate and spawn_and_wait
 * call check_interrupted, and spawn_and_wait also forwards the interrupt to a running child. Other
 * failures are also thrown as BenchError, naming the path or command.
 */
#include "bench/harness.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

// The spawned tools receive this process's environment through environ.
extern char** environ;

namespace tessovar::bench {

namespace fs = std::filesystem;

namespace {

// Written by the signal handler and read by normal code.
std::atomic<bool> interrupted{false};

void on_interrupt(int) {
    interrupted.store(true);
}

std::string errno_text(int code) {
    return std::strerror(code);
}

// The command line for a message; a long one (hundreds of file names) is cut short.
std::string command_text(const std::vector<std::string>& args) {
    // Shows at most eight words, so 300 arguments print eight words followed by "... (300
    // arguments)".
    constexpr std::size_t kShown = 8;
    std::string text;
    for (std::size_t i = 0; i < args.size() && i < kShown; ++i) {
        text += (text.empty() ? "" : " ") + args[i];
    }
    if (args.size() > kShown) {
        text += " ... (" + std::to_string(args.size()) + " arguments)";
    }
    return text;
}

}  // namespace

// Works on a sorted copy. An even count averages the middle pair, so {4, 1, 3, 2} gives 2.5; an
// empty list gives 0.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Uses decimal megabytes: 50,000,000 bytes in 2 s gives 25.
double to_mb_per_s(std::uint64_t bytes, double seconds) {
    return bytes / 1e6 / seconds;
}

void say(const std::string& line) {
    fmt::print("{}\n", line);
    // Flushing after every line makes each line appear at once even when stdout is a pipe.
    std::fflush(stdout);
}

// Swaps which side runs first every round: round 0 runs ours then baseline, round 1 runs baseline
// then ours. After each round it prints the line and checks for an interrupt.
void alternate(int rounds, const std::function<void()>& ours, const std::function<void()>& baseline,
               const std::function<std::string(int round)>& line) {
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            ours();
            baseline();
        } else {
            baseline();
            ours();
        }
        say(line(round));
        check_interrupted();
    }
}

namespace {

// Spawns and waits. An interrupt while waiting is passed on to the program: a SIGTERM sent to
// the benchmark alone would otherwise wait for a long step to end.
ToolUsage spawn_and_wait(const std::vector<std::string>& args, const fs::path& output,
                         const fs::path* errors) {
    // The argv pointers point into args, which must outlive the spawn. const_cast is needed only
    // because posix_spawnp takes char*.
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdout always goes to output, truncated. stderr is redirected only when an errors path is
    // given, and is otherwise inherited.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (errors != nullptr) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors->c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_t pid = 0;
    // posix_spawnp searches PATH for args[0]. It returns the error code instead of setting errno,
    // so spawned is what gets described.
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw BenchError("cannot start " + args[0] + ": " + errno_text(spawned));
    }
    int status = 0;
    rusage usage{};
    bool passed_on = false;
    // The handler is installed without SA_RESTART, so an interrupt makes wait4 fail with EINTR.
    // SIGTERM is forwarded once, and the loop keeps waiting until the child has ended.
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            throw BenchError("cannot wait for " + args[0] + ": " + errno_text(errno));
        }
        if (interrupted.load() && !passed_on) {
            ::kill(pid, SIGTERM);
            passed_on = true;
        }
    }
    // An interrupt raises here, before the exit status is judged.
    check_interrupted();
    // Death by a signal or a nonzero exit both fail, with the captured stderr appended when there
    // is any.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string message = "failed: " + command_text(args);
        if (errors != nullptr) {
            std::ifstream in(*errors);
            std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
            message += text.empty() ? "" : "\n" + text;
        }
        throw BenchError(message);
    }
    // Linux counts ru_maxrss in KiB.
    return ToolUsage{.max_rss_kib = static_cast<std::uint64_t>(usage.ru_maxrss)};
}

}  // namespace

void run_tool(const std::vector<std::string>& args, const fs::path& output) {
    spawn_and_wait(args, output, nullptr);
}

ToolUsage run_measured(const std::vector<std::string>& args, const fs::path& output,
                       const fs::path& errors) {
    return spawn_and_wait(args, output, &errors);
}

// Flushes file system buffers before the next step.
void settle() {
    ::sync();
}

// Reads the whole file in 1 MiB pieces and discards it. The loop also runs for a final short read
// that still returned bytes. bad() separates a real read error from the normal end of file.
void read_through(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    }
    if (in.bad()) {
        throw BenchError("cannot read " + path.string());
    }
}

void watch_interrupts() {
    // sa_flags stays zero, so blocking calls such as wait4 return EINTR instead of restarting.
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed pipe (`| head`) then fails a write with an error instead of killing us.
    std::signal(SIGPIPE, SIG_IGN);
}

void check_interrupted() {
    if (interrupted.load()) {
        throw BenchError("interrupted");
    }
}

// Returns the one-minute load average, or 0 when it cannot be read.
double load_average() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : 0;
}

ScratchDir::ScratchDir() {
    const char* tmpdir = std::getenv("TMPDIR");
    // An empty TMPDIR is treated as unset, falling back to /tmp.
    fs::path base = tmpdir != nullptr && *tmpdir != '\0' ? fs::path(tmpdir) : fs::path("/tmp");
    std::string pattern = (base / "tessovar-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the created folder's path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw BenchError("cannot create a folder in " + base.string() + ": " + errno_text(errno));
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // Errors are ignored so the destructor never throws.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::uint64_t Noise::next() {
    // The state advances by a fixed constant on every call, and the result is mixed from it. The
    // same starting state therefore always yields the same sequence.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::uint64_t Noise::between(std::uint64_t low, std::uint64_t high) {
    // Both ends are included: between(1, 6) takes next() % 6 and adds 1.
    return low + next() % (high - low + 1);
}

void Noise::fill(char* bytes, std::size_t size) {
    std::size_t i = 0;
    // Fills whole 8-byte words, then copies only the needed leading bytes of one more word. 13
    // bytes use two words.
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word = next();
        std::memcpy(bytes + i, &word, 8);
    }
    if (i < size) {
        std::uint64_t word = next();
        std::memcpy(bytes + i, &word, size - i);
    }
}

std::string Noise::bytes(std::size_t size) {
    std::string out(size, '\0');
    fill(out.data(), size);
    return out;
}

void write_noise_file(const fs::path& path, std::uint64_t size, Noise& noise) {
    // Creates any missing parent folders and writes in 1 MiB pieces, so 2.5 MiB takes three
    // pieces. A failed flush throws.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> buffer(1 << 20);
    while (size > 0) {
        std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size()));
        noise.fill(buffer.data(), piece);
        out.write(buffer.data(), static_cast<std::streamsize>(piece));
        size -= piece;
    }
    if (!out.flush()) {
        throw BenchError("cannot write " + path.string());
    }
}

// Counts regular files, their bytes and the folders below folder; folder itself is not counted.
TreeSize tree_size(const fs::path& folder) {
    TreeSize size;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            ++size.files;
            size.bytes += entry.file_size();
        } else if (entry.is_directory()) {
            ++size.folders;
        }
    }
    return size;
}

void remove_tree(const fs::path& path) {
    std::error_code error;
    // Unlike ScratchDir's cleanup, a failure here is reported as a BenchError with the system's
    // message.
    fs::remove_all(path, error);
    if (error) {
        throw BenchError("cannot remove " + path.string() + ": " + error.message());
    }
}

}  // namespace tessovar::bench
