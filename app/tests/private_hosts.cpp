/*
 * Runs a callback in a forked child whose mount namespace sees caller-supplied text in place of
 * /etc/hosts, and returns the string the callback produced; hosts_addresses parses hosts-format
 * text for one name. The child sends the callback's string through a pipe and exits. The parent
 * reads the pipe to its end, then reaps the child and turns its exit code into text, nullopt or an
 * exception.
 */
#include "app/tests/private_hosts.hpp"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

#include "tests/support/temp_dir.hpp"

namespace tessovar::app::testing {

namespace {

// Child exit code for a failed namespace or mount setup, so the parent can return nullopt instead
// of treating it as a failure of the work.
constexpr int kNoPrivateMounts = 10;

// Loops because write may take only part of the text; an error or zero-length write ends the child
// with code 3, which the parent turns into an exception.
void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0) {
            ::_exit(3);
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

std::vector<std::string> hosts_addresses(std::string_view hosts_text, std::string_view name) {
    std::vector<std::string> out;
    std::istringstream lines{std::string(hosts_text)};
    for (std::string line; std::getline(lines, line);) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string address;
        words >> address;
        for (std::string word; words >> word;) {
            if (word == name) {
                out.push_back(address);
            }
        }
    }
    return out;
}

std::optional<std::string> with_private_hosts(std::string_view hosts_text,
                                              const std::function<std::string()>& work) {
    // The hosts file sits in a temporary folder that lasts until this function returns, which is
    // after the child has been reaped.
    tessovar::testing::TempDir dir;
    std::string hosts = (dir / "hosts").string();
    tessovar::testing::write_text(hosts, hosts_text);
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        ::close(pipe_ends[0]);
        // Mounts must stop propagating before the bind, or the host's /etc/hosts would change
        // for everyone.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
            ::_exit(kNoPrivateMounts);
        }
        // work runs only after the bind succeeds, and its result must travel through the pipe
        // because the child's memory is separate from the parent's.
        write_all(pipe_ends[1], work());
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string text;
    char buffer[4096];
    // Reading to end of file before waitpid keeps a child with large output from blocking on a
    // full pipe; end of file arrives once the child exits, since the parent already closed its own
    // write end.
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Checked before the general test so a setup failure yields nullopt; a signal or any other
    // nonzero code throws.
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoPrivateMounts) {
        return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("child with private hosts failed");
    }
    return text;
}

}  // namespace tessovar::app::testing
