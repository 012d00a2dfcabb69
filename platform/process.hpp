#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace tessovar::platform {

// Path of the running executable; nothing when the system cannot tell.
std::optional<std::filesystem::path> executable_path();

// The program's command line as UTF-8 words, its own name first. On Windows they are read from
// the system's UTF-16 command line: `argv` there holds them in the ANSI code page, which loses
// every character outside it (Cyrillic on a Western system, "日本" or an emoji on nearly all).
std::vector<std::string> command_line_arguments(int argc, char** argv);

// A started child process, to be waited for exactly once.
struct Process {
    std::intptr_t id = -1;  // a process id, or a Windows process handle
};

// Starts `program` with `args` (not counting the program itself), `working_dir` as its working
// folder, the launcher's own environment, and no console window where the system has them.
[[nodiscard]] std::expected<Process, std::error_code> spawn_process(
    const std::filesystem::path& program, std::span<const std::string> args,
    const std::filesystem::path& working_dir);

// What a finished helper program printed.
struct ProcessOutput {
    int status = -1;  // exit status, -1 when it did not exit normally
    std::string out;
    std::string err;
};

// A variable a helper gets in addition to the launcher's environment (replacing one of the
// same name).
struct EnvironmentEntry {
    std::string name;
    std::string value;
};

// Runs `program` (looked up on PATH when it has no folder) with `args`, the launcher's
// environment plus `environment`, empty standard input and no console window, waits for it and
// returns what it printed.
[[nodiscard]] std::expected<ProcessOutput, std::error_code> run_and_capture(
    const std::string& program, std::span<const std::string> args,
    std::span<const EnvironmentEntry> environment = {});

// Waits for the child to end, releases what the system keeps for it, and returns its exit
// status (-1 when it did not exit normally).
int wait_process(Process process);

// Whether the standard error stream is an interactive terminal (progress bars go there).
bool stderr_is_terminal();

// Hands memory the process has freed back to the system where the allocator would keep it
// mapped: glibc keeps the freed room of large short-lived buffers (decoded pictures) for later.
void release_free_memory();

// Ends the process at once with `status`, without running static destructors (the UI
// framework may still be alive on the stack when the launcher decides to stop).
[[noreturn]] void exit_process(int status);

}  // namespace tessovar::platform
