#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"

// Programs a test starts and waits for: the launcher, the tool, helpers built beside the tests,
// system programs. On Windows they start through the platform layer (spawn_process,
// run_and_capture), the way the launcher starts its own; on POSIX systems through posix_spawnp
// here, which can also hand their output to the test.
namespace tessovar::testing {

// Where a child's standard output and error go. Its standard input is always empty.
enum class ChildOutput {
    Unread,       // not to the test: where the test's own go (on Windows, nowhere)
    Captured,     // both into one pipe, in the order they were written (POSIX)
    OutCaptured,  // standard output into the pipe, errors where the test's go (POSIX)
    Log,          // both into the file `log`, emptied first (POSIX)
};

// What to start.
struct ChildStart {
    std::filesystem::path program;  // a bare name is looked up on PATH (POSIX)
    std::vector<std::string> args = {};
    std::vector<platform::EnvironmentEntry> environment = {};  // added to the test's own
    ChildOutput output = ChildOutput::Unread;
    std::filesystem::path log = {};
};

// How a child ended.
struct ChildEnd {
    int status = -1;  // its exit status; -1 when it did not exit by itself
    int signal = 0;   // the signal that ended it (POSIX), or 0
};

// A started program, ended and waited for at the end if it still runs then.
class Child {
public:
    // Throws std::runtime_error when the program cannot start.
    explicit Child(const ChildStart& start);
    ~Child();
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Its end once it has ended, looking for at most `limit`; nothing while it still runs.
    std::optional<ChildEnd> wait_for(std::chrono::milliseconds limit);
    ChildEnd wait();
    // Ends it at once unless it already ended (SIGKILL, or TerminateProcess with 9), and gives
    // its end.
    ChildEnd kill();

#ifndef _WIN32
    // Sends `number` unless it has already been waited for.
    void signal(int number);
    // Waits until it stops itself (SIGSTOP) or ends: whether it stopped.
    bool wait_stopped();
    // The next line of captured output without its newline; nothing once the output ends.
    std::optional<std::string> read_line();
    // All captured output not read yet, up to its end.
    std::string rest();
#endif

private:
    void release();

    std::intptr_t id_ = -1;  // a process id, or a Windows process handle
    std::optional<ChildEnd> end_;
#ifndef _WIN32
    int output_ = -1;
    std::string pending_;
#endif
};

// What a program that ran to its end printed.
struct ChildRun {
    int status = -1;  // its exit status; -1 when it did not exit by itself
    // Standard output and error together: in the order written on POSIX systems, errors after
    // the output on Windows.
    std::string out;
};

// Runs `program` with `args` and the test's environment plus `environment` to its end.
// Throws std::runtime_error when it cannot start.
ChildRun run_child(const std::filesystem::path& program, const std::vector<std::string>& args = {},
                   const std::vector<platform::EnvironmentEntry>& environment = {});

}  // namespace tessovar::testing
