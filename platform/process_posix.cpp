// POSIX processes: the running executable, starting programs and waiting for them.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

// POSIX leaves this declaration to the program. environment_with reads it and spawn_process passes
// it on.
extern char** environ;

#include "platform/posix_errors.hpp"
#include "platform/process.hpp"

namespace tessovar::platform {
namespace {

using posix::fail;

// A list of strings as exec() takes it: pointers to each, then a null pointer. It keeps the
// strings it points into.
class CStrings {
public:
    // Pointers are taken after the strings have been moved in, so they point into this object's
    // own strings.
    explicit CStrings(std::vector<std::string> strings) : strings_(std::move(strings)) {
        for (std::string& text : strings_) {
            pointers_.push_back(text.data());
        }
        pointers_.push_back(nullptr);
    }
    // There is no copy and so no implicit move, because copied pointers would point into the
    // source. The functions below return it as a prvalue, which C++17 builds in place.
    CStrings(const CStrings&) = delete;
    CStrings& operator=(const CStrings&) = delete;

    char* const* get() const { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

// The argument list a started program receives: its name, then `args`.
CStrings arguments(std::string program, std::span<const std::string> args) {
    std::vector<std::string> strings;
    strings.reserve(args.size() + 1);
    strings.push_back(std::move(program));
    strings.insert(strings.end(), args.begin(), args.end());
    return CStrings(std::move(strings));
}

// The launcher's environment with `extra` added, each replacing a variable of its name.
CStrings environment_with(std::span<const EnvironmentEntry> extra) {
    std::vector<std::string> strings;
    // Walks the null-terminated environ array, whose entries have the form NAME=value.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        // An entry without '=' takes its whole text as the name.
        std::string_view name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const EnvironmentEntry& added : extra) {
            // Example: with extra LANG=C, an inherited LANG=en_US.UTF-8 is dropped and LANG=C is
            // appended after the inherited variables.
            replaced = replaced || added.name == name;
        }
        if (!replaced) {
            strings.emplace_back(text);
        }
    }
    for (const EnvironmentEntry& added : extra) {
        // Each entry of `extra` is appended in its given order, after the inherited variables.
        strings.push_back(added.name + "=" + added.value);
    }
    return CStrings(std::move(strings));
}

}  // namespace

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    // A negative argc gives an empty list. The words are copied as given, with no conversion.
    return std::vector<std::string>(argv, argv + std::max(argc, 0));
}

std::optional<std::filesystem::path> executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) {
        return std::nullopt;
    }
    return path;
}

std::expected<Process, std::error_code> spawn_process(const std::filesystem::path& program,
                                                      std::span<const std::string> args,
                                                      const std::filesystem::path& working_dir) {
    CStrings argv = arguments(program.string(), args);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int error = 0;
    if (!working_dir.empty()) {
        // If the working-folder action cannot be added, no process is started and its error is
        // returned.
        error = posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
    }
    pid_t pid = -1;
    if (error == 0) {
        // glibc reports a failed exec (missing file, no execute bit) as the spawn's own error.
        error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.get(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        return std::unexpected(std::error_code(error, std::system_category()));
    }
    return Process{pid};
}

std::expected<ProcessOutput, std::error_code> run_and_capture(
    const std::string& program, std::span<const std::string> args,
    std::span<const EnvironmentEntry> environment) {
    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
        return fail();
    }
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
        int saved = errno;
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return std::unexpected(std::error_code(saved, std::system_category()));
    }
    CStrings argv = arguments(program, args);
    // Unlike spawn_process, this child gets the built environment instead of environ itself. Both
    // lists must live until posix_spawnp returns.
    CStrings envp = environment_with(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    pid_t pid = -1;
    // posix_spawnp looks `program` up on PATH when it has no slash.
    int error = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.get(), envp.get());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (error != 0) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        return std::unexpected(std::error_code(error, std::system_category()));
    }
    // Read both pipes until they close; a helper that fills one while we wait on the other
    // would otherwise block forever.
    ProcessOutput output;
    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&output.out, &output.err};
    int open_count = 2;
    std::array<char, 4096> buffer;
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n > 0) {
                sinks[i]->append(buffer.data(), static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    for (auto& fd : fds) {
        if (fd.fd >= 0) {
            ::close(fd.fd);
        }
    }
    // The wait comes after both pipes have closed, so the child never blocks on a full pipe
    // meanwhile.
    output.status = wait_process(Process{pid});
    return output;
}

int wait_process(Process process) {
    int status = 0;
    // Retried after EINTR. Any other failure, such as an unknown pid, gives -1.
    while (::waitpid(static_cast<pid_t>(process.id), &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    // A child ended by a signal gives -1. Otherwise only the low 8 bits of its exit code are
    // returned.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void release_free_memory() {
#if defined(__GLIBC__)
    // malloc_trim exists only in glibc. Elsewhere this function does nothing.
    malloc_trim(0);
#endif
}

bool stderr_is_terminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

void exit_process(int status) {
    // All C streams are flushed first because _Exit does not flush them.
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace tessovar::platform
