// The POSIX side of the test helpers: temp folders, environment, child processes, users.
#include <grp.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace tessovar::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp replaces the trailing six X's with random characters and creates the folder in one
    // step, so two test processes never share a folder.
    std::string pattern = (fs::temp_directory_path() / "tessovar-test-XXXXXX").string();
    // mkdtemp rewrites its argument in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = fs::path(buffer.data());
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // The previous value is copied now, because getenv's pointer may not survive the setenv below.
    if (const char* old = std::getenv(name_.c_str())) {
        old_ = old;
    }
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    // A variable that was absent before is unset again instead of being set to empty.
    if (old_) {
        ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

namespace {
constexpr uid_t kNobody = 65534;
}

ChildResult in_child(const std::function<int()>& prepare,
                     const std::function<std::string()>& work) {
    // The parent keeps the read end at index 0, and the child keeps the write end at index 1.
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
        // A nonzero result from prepare becomes the exit status, for example 2 when dropping
        // privileges fails, and work never runs.
        if (int refused = prepare(); refused != 0) {
            ::_exit(refused);
        }
        std::string text = work();
        std::string_view left = text;
        // write may accept only part of the text, so this loops until everything is sent; a failed
        // write ends the child with status 3.
        while (!left.empty()) {
            ssize_t n = ::write(pipe_ends[1], left.data(), left.size());
            if (n <= 0) {
                ::_exit(3);
            }
            left.remove_prefix(static_cast<std::size_t>(n));
        }
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    ChildResult result;
    char buffer[4096];
    // Reading to end of file before waiting keeps a child with more output than the pipe holds
    // from blocking; end of file comes once the child exits and its write end closes.
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
        result.text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal reports -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string as_unprivileged(const std::function<std::string()>& work) {
    // A process without root has no permission overrides to give up, so work runs right here.
    if (::geteuid() != 0) {
        return work();
    }
    ChildResult result = in_child(
        [] {
            // Groups are dropped first and the gid before the uid, since after setuid the process
            // may no longer change them.
            bool dropped =
                ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
            return dropped ? 0 : 2;
        },
        work);
    if (result.status != 0) {
        throw std::runtime_error("unprivileged child failed");
    }
    return result.text;
}

void give_to_unprivileged(const fs::path& path) {
    if (::geteuid() != 0) {
        return;
    }
    // The top path is changed first because the recursive iterator visits only what lies beneath
    // it.
    if (::chown(path.c_str(), kNobody, kNobody) != 0) {
        throw std::runtime_error("chown failed");
    }
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(path, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // lchown changes a link itself rather than its target, so a link inside the tree cannot
        // hand over a file that lies elsewhere.
        if (::lchown(it->path().c_str(), kNobody, kNobody) != 0) {
            throw std::runtime_error("chown failed");
        }
    }
}

}  // namespace tessovar::testing
