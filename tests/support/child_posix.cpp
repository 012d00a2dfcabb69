// The POSIX side of the tests' child processes: posix_spawnp with the output directed as asked.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "tests/support/child.hpp"
#include "tests/support/eventually.hpp"

extern char** environ;

namespace tessovar::testing {

namespace {

// Strings as exec() takes them: pointers to each, then a null pointer.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
    // The pointers lead into the strings of `strings` itself, so that vector must outlive them and
    // must not change while they are in use. text.data() gives a writable char* since C++17, which
    // is what exec's argv wants.
    std::vector<char*> pointers;
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// The test's environment with `extra` added, each replacing a variable of its name.
std::vector<std::string> environment_with(const std::vector<platform::EnvironmentEntry>& extra) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        // The name runs up to the first '='; an entry with no '=' counts wholly as a name. For
        // environ holding HOME=/a and an extra {HOME, /b}, HOME=/a is dropped and HOME=/b is
        // appended after every kept entry.
        std::string_view name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const platform::EnvironmentEntry& added : extra) {
            replaced = replaced || added.name == name;
        }
        if (!replaced) {
            entries.emplace_back(text);
        }
    }
    for (const platform::EnvironmentEntry& added : extra) {
        entries.push_back(added.name + "=" + added.value);
    }
    return entries;
}

// A plain exit 3 gives {3, 0}, and death by SIGKILL gives {-1, SIGKILL}. Any other status gives
// {-1, 0}.
ChildEnd end_of(int status) {
    if (WIFEXITED(status)) {
        return {WEXITSTATUS(status), 0};
    }
    return {-1, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

// The actions that give the child an empty standard input and its output where `start` says.
class FileActions {
public:
    // The child runs these actions between fork and exec, in the order they were added. pipe_write
    // is -1 unless output is captured, and only the captured cases use it.
    FileActions(const ChildStart& start, int pipe_write) {
        posix_spawn_file_actions_init(&actions_);
        posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        switch (start.output) {
            case ChildOutput::Unread:
                break;
            case ChildOutput::Captured:
                posix_spawn_file_actions_adddup2(&actions_, pipe_write, STDOUT_FILENO);
                posix_spawn_file_actions_adddup2(&actions_, pipe_write, STDERR_FILENO);
                break;
            case ChildOutput::OutCaptured:
                posix_spawn_file_actions_adddup2(&actions_, pipe_write, STDOUT_FILENO);
                break;
            case ChildOutput::Log:
                // The log is opened onto standard output and then copied onto standard error, so
                // both share one open file and one offset, and their writes land in the order
                // made.
                posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, start.log.c_str(),
                                                 O_WRONLY | O_CREAT | O_TRUNC, 0644);
                posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO);
                break;
        }
    }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

Child::Child(const ChildStart& start) {
    int pipe_ends[2] = {-1, -1};
    bool captured =
        start.output == ChildOutput::Captured || start.output == ChildOutput::OutCaptured;
    // O_CLOEXEC keeps both pipe ends out of the program. The adddup2 copies onto descriptors 1 and
    // 2 do not carry the flag, so only those copies survive the exec.
    if (captured && ::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("no pipe: ") + std::strerror(errno));
    }
    std::vector<std::string> words{start.program.string()};
    words.insert(words.end(), start.args.begin(), start.args.end());
    std::vector<std::string> environment = environment_with(start.environment);
    // argv and envp point into `words` and `environment`, which live until the constructor returns
    // and so outlive posix_spawnp.
    std::vector<char*> argv = pointers_to(words);
    std::vector<char*> envp = pointers_to(environment);
    FileActions actions(start, pipe_ends[1]);
    pid_t pid = -1;
    // glibc reports a failed exec (no such program, no execute bit) as the spawn's own error,
    // so a child that is here has started its program.
    int error = ::posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), envp.data());
    // The parent's write end is closed at once; while it stays open, reads in read_line and rest
    // would never see end of file after the child exits.
    if (captured) {
        ::close(pipe_ends[1]);
    }
    if (error != 0) {
        if (captured) {
            ::close(pipe_ends[0]);
        }
        throw std::runtime_error("cannot start " + words[0] + ": " + std::strerror(error));
    }
    id_ = pid;
    // output_ stays -1 when nothing is captured, and read_line and rest treat that as output
    // already ended.
    output_ = pipe_ends[0];
}

Child::~Child() {
    release();
}

// The moved-from object is left with id_ -1 and no pipe, so its destructor neither kills nor
// closes anything.
Child::Child(Child&& other) noexcept
    : id_(std::exchange(other.id_, -1)),
      end_(std::exchange(other.end_, std::nullopt)),
      output_(std::exchange(other.output_, -1)),
      pending_(std::move(other.pending_)) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        release();
        id_ = std::exchange(other.id_, -1);
        end_ = std::exchange(other.end_, std::nullopt);
        output_ = std::exchange(other.output_, -1);
        pending_ = std::move(other.pending_);
    }
    return *this;
}

void Child::release() {
    // A child not yet waited for is killed and reaped here, so none outlives the object or stays
    // unreaped.
    if (id_ != -1 && !end_) {
        kill();
    }
    if (output_ >= 0) {
        ::close(output_);
        output_ = -1;
    }
    id_ = -1;
}

std::optional<ChildEnd> Child::wait_for(std::chrono::milliseconds limit) {
    auto ended = [this] {
        if (end_) {
            return true;
        }
        int status = 0;
        // WNOHANG makes waitpid return 0 while the child runs. Any error other than EINTR is
        // recorded as ChildEnd{}, so every later call stops asking.
        pid_t found = ::waitpid(static_cast<pid_t>(id_), &status, WNOHANG);
        if (found == static_cast<pid_t>(id_)) {
            end_ = end_of(status);
        } else if (found < 0 && errno != EINTR) {
            end_ = ChildEnd{};
        }
        return end_.has_value();
    };
    // eventually checks once before it looks at the clock, so a limit of 0 ms still polls the
    // child once.
    eventually(ended, limit);
    return end_;
}

ChildEnd Child::wait() {
    while (!end_) {
        int status = 0;
        pid_t found = ::waitpid(static_cast<pid_t>(id_), &status, 0);
        if (found == static_cast<pid_t>(id_)) {
            end_ = end_of(status);
        } else if (found < 0 && errno != EINTR) {
            end_ = ChildEnd{};
        }
    }
    return *end_;
}

ChildEnd Child::kill() {
    signal(SIGKILL);
    return wait();
}

void Child::signal(int number) {
    // Once end_ is set the child has been reaped and its id may belong to another process, so
    // nothing is sent.
    if (!end_) {
        ::kill(static_cast<pid_t>(id_), number);
    }
}

bool Child::wait_stopped() {
    while (!end_) {
        int status = 0;
        // WUNTRACED also reports a stop. A stop leaves end_ empty, so a later wait() still
        // collects the exit; once the child has ended, the loop is skipped and the result is
        // false.
        pid_t found = ::waitpid(static_cast<pid_t>(id_), &status, WUNTRACED);
        if (found == static_cast<pid_t>(id_)) {
            if (WIFSTOPPED(status)) {
                return true;
            }
            end_ = end_of(status);
        } else if (found < 0 && errno != EINTR) {
            end_ = ChildEnd{};
        }
    }
    return false;
}

std::optional<std::string> Child::read_line() {
    for (;;) {
        if (auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        char buffer[4096];
        // A read returning 0 ends the output. A last line with no newline then stays in pending_,
        // where rest() still returns it.
        ssize_t n = output_ < 0 ? 0 : ::read(output_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string Child::rest() {
    // rest starts with what read_line buffered and then reads until every writer has closed. The
    // descriptor stays open, so later reads report the end at once.
    std::string out = std::exchange(pending_, std::string());
    char buffer[4096];
    while (output_ >= 0) {
        ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

ChildRun run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::vector<platform::EnvironmentEntry>& environment) {
    Child child({.program = program,
                 .args = args,
                 .environment = environment,
                 .output = ChildOutput::Captured});
    // All output is read before waiting: a child writing more than the pipe holds would block on
    // its write while this call blocked on its exit.
    std::string out = child.rest();
    return {child.wait().status, std::move(out)};
}

}  // namespace tessovar::testing
