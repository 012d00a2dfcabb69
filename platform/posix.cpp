// POSIX implementation of the platform layer (Linux today).
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"

namespace tessovar::platform {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

std::unexpected<std::error_code> fail() { return std::unexpected(last_error()); }

// Owns a file descriptor for the length of one operation.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // Closes now so that a failing close (a late write error on some file systems) is seen.
    Status close() {
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            return fail();
        }
        return {};
    }

private:
    int fd_;
};

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail();
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

// Plain read/write copy for when the kernel cannot copy between the two files itself.
Status copy_by_reading(int in, int out) {
    std::array<char, 65536> buffer;
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail();
        }
        if (n == 0) {
            return {};
        }
        if (auto written = write_all(out, {buffer.data(), static_cast<size_t>(n)}); !written) {
            return written;
        }
    }
}

std::optional<std::filesystem::path> xdg_data_home() {
    if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty()) {
        return std::filesystem::path(*xdg);
    }
    if (auto home = env("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home) / ".local" / "share";
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> data_dir(std::string_view variable) {
    if (auto value = env(variable)) {
        return std::filesystem::path(*value);
    }
    return xdg_data_home();
}

}  // namespace

InputFile::InputFile(InputFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
}

InputFile::~InputFile() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
    }
}

std::expected<InputFile, std::error_code> InputFile::open(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return fail();
    }
    // Whole files are read front to back: let the kernel read ahead generously.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return InputFile(fd);
}

std::expected<std::size_t, std::error_code> InputFile::read(char* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            return fail();
        }
    }
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(other.handle_) {
    other.handle_ = -1;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
}

OutputFile::~OutputFile() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
    }
}

std::expected<OutputFile, std::error_code> OutputFile::create(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return fail();
    }
    return OutputFile(fd);
}

Status OutputFile::write(std::string_view bytes) { return write_all(static_cast<int>(handle_), bytes); }

Status OutputFile::finish() {
    int fd = static_cast<int>(handle_);
    handle_ = -1;
    if (::fsync(fd) != 0) {
        int saved = errno;
        ::close(fd);
        return std::unexpected(std::error_code(saved, std::system_category()));
    }
    if (::close(fd) != 0) {
        return fail();
    }
    return {};
}

Status rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return fail();
    }
    return {};
}

Status hard_link(const std::filesystem::path& target, const std::filesystem::path& link) {
    if (::link(target.c_str(), link.c_str()) != 0) {
        return fail();
    }
    return {};
}

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) {
        return fail();
    }
    std::string content;
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) {
        content.reserve(static_cast<size_t>(info.st_size));
    }
    std::array<char, 65536> buffer;
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail();
        }
        if (n == 0) {
            return content;
        }
        content.append(buffer.data(), static_cast<size_t>(n));
    }
}

Status write_file_synced(const std::filesystem::path& path, std::string_view bytes) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.ok()) {
        return fail();
    }
    if (auto written = write_all(fd.get(), bytes); !written) {
        return written;
    }
    if (::fsync(fd.get()) != 0) {
        return fail();
    }
    return fd.close();
}

Status write_new_private_file(const std::filesystem::path& path, std::string_view bytes) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.ok()) {
        return fail();
    }
    if (auto written = write_all(fd.get(), bytes); !written) {
        return written;
    }
    if (::fsync(fd.get()) != 0) {
        return fail();
    }
    return fd.close();
}

Status sync_file(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) {
        return fail();
    }
    if (::fsync(fd.get()) != 0) {
        return fail();
    }
    return fd.close();
}

Status copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.ok()) {
        return fail();
    }
    struct stat info {};
    if (::fstat(in.get(), &info) != 0) {
        return fail();
    }
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, info.st_mode & 07777));
    if (!out.ok()) {
        return fail();
    }
    // An existing target keeps its old mode through open(); copy the source's explicitly.
    if (::fchmod(out.get(), info.st_mode & 07777) != 0) {
        return fail();
    }
    off_t copied = 0;
    for (;;) {
        ssize_t n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, 1 << 30, 0);
        if (n > 0) {
            copied += n;
            continue;
        }
        if (n == 0) {
            return out.close();
        }
        if (errno == EINTR) {
            continue;
        }
        bool refused = errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                       errno == EOPNOTSUPP || errno == EPERM;
        if (!refused || copied != 0) {
            return fail();
        }
        break;
    }
    // Offload refused before any byte moved: both offsets are still where they started.
    if (auto plain = copy_by_reading(in.get(), out.get()); !plain) {
        return plain;
    }
    return out.close();
}

Status make_executable(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return fail();
    }
    // Execute wherever read is allowed: r-- becomes r-x for owner, group and others alike.
    mode_t mode = info.st_mode & 07777;
    mode |= (mode & 0444) >> 2;
    if (::chmod(path.c_str(), mode) != 0) {
        return fail();
    }
    return {};
}

std::string error_text(std::error_code code) {
    if (code.category() != std::system_category() && code.category() != std::generic_category()) {
        return code.message();
    }
    std::array<char, 256> buffer{};
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = ::strerror_r(code.value(), buffer.data(), buffer.size());
    return text != nullptr ? std::string(text) : code.message();
}

std::string path_text(const std::filesystem::path& path) { return path.native(); }

std::optional<std::string> env(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::filesystem::path> roaming_data_dir() { return data_dir("APPDATA"); }

std::optional<std::filesystem::path> local_data_dir() { return data_dir("LOCALAPPDATA"); }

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
    std::vector<char*> argv;
    std::string program_text = program.string();
    argv.push_back(program_text.data());
    std::vector<std::string> copies(args.begin(), args.end());
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int error = 0;
    if (!working_dir.empty()) {
        error = posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
    }
    pid_t pid = -1;
    if (error == 0) {
        // glibc reports a failed exec (missing file, no execute bit) as the spawn's own error.
        error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        return std::unexpected(std::error_code(error, std::system_category()));
    }
    return Process{pid};
}

std::expected<ProcessOutput, std::error_code> run_and_capture(const std::string& program,
                                                               std::span<const std::string> args) {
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
    std::vector<std::string> copies(args.begin(), args.end());
    std::string name = program;
    std::vector<char*> argv{name.data()};
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    pid_t pid = -1;
    int error = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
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
    output.status = wait_process(Process{pid});
    return output;
}

int wait_process(Process process) {
    int status = 0;
    while (::waitpid(static_cast<pid_t>(process.id), &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

void exit_process(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace tessovar::platform
