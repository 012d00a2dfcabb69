// The Windows side of the tests' child processes: the platform layer's spawn_process and
// run_and_capture, the launcher's own way of starting programs.
#include <windows.h>

#include <list>
#include <stdexcept>
#include <utility>

#include "platform/files.hpp"
#include "tests/support/child.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::testing {

namespace {

std::runtime_error cannot_start(const std::filesystem::path& program, std::error_code error) {
    // The message names the program in UTF-8 followed by the platform layer's text for the error,
    // matching the POSIX side's "cannot start" form.
    return std::runtime_error("cannot start " + platform::utf8_text(program) + ": " +
                              platform::error_text(error));
}

}  // namespace

Child::Child(const ChildStart& start) {
    // Only Unread is possible here; a logic_error keeps a misused test apart from a program that
    // fails to start.
    if (start.output != ChildOutput::Unread) {
        throw std::logic_error("a child's output is not read on Windows");
    }
    // spawn_process passes the test's own environment on, so the additions are made there for
    // the moment of the start.
    std::list<ScopedEnv> environment;
    // std::list keeps each ScopedEnv in place once made, and all of them are destroyed when the
    // constructor returns, right after the start.
    for (const platform::EnvironmentEntry& entry : start.environment) {
        environment.emplace_back(entry.name, entry.value);
    }
    auto started = platform::spawn_process(start.program, start.args, {});
    if (!started) {
        throw cannot_start(start.program, started.error());
    }
    // id_ holds the process handle, which wait, kill and wait_for cast back to HANDLE.
    id_ = started->id;
}

Child::~Child() {
    release();
}

Child::Child(Child&& other) noexcept
    : id_(std::exchange(other.id_, -1)), end_(std::exchange(other.end_, std::nullopt)) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        release();
        id_ = std::exchange(other.id_, -1);
        end_ = std::exchange(other.end_, std::nullopt);
    }
    return *this;
}

void Child::release() {
    // A process still running is terminated and waited for, so its handle is closed through
    // wait_process.
    if (id_ != -1 && !end_) {
        kill();
    }
    id_ = -1;
}

std::optional<ChildEnd> Child::wait_for(std::chrono::milliseconds limit) {
    // WAIT_OBJECT_0 means the process has ended; a timeout leaves end_ empty, so the result is
    // nothing. signal is always 0 on Windows.
    if (!end_ && ::WaitForSingleObject(reinterpret_cast<HANDLE>(id_),
                                       static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0) {
        wait();
    }
    return end_;
}

ChildEnd Child::wait() {
    // end_ is set only once, so the handle closed by wait_process is never used again: wait_for,
    // kill and release all check end_ first.
    if (!end_) {
        // wait_process also closes the handle.
        end_ = ChildEnd{platform::wait_process(platform::Process{id_}), 0};
    }
    return *end_;
}

ChildEnd Child::kill() {
    if (!end_) {
        ::TerminateProcess(reinterpret_cast<HANDLE>(id_), 9);
    }
    return wait();
}

ChildRun run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::vector<platform::EnvironmentEntry>& environment) {
    auto output = platform::run_and_capture(platform::utf8_text(program), args, environment);
    if (!output) {
        throw cannot_start(program, output.error());
    }
    // run_and_capture returns the two streams apart, so errors follow all of the output rather
    // than interleaving with it.
    return {output->status, output->out + output->err};
}

}  // namespace tessovar::testing
