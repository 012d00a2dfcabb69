// POSIX implementation of the platform layer (Linux today).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

// POSIX leaves this declaration to the program. It is the current environment, which the spawns
// below pass on to their children.
extern char** environ;

#include <fmt/format.h>

#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "platform/posix_errors.hpp"
#include "platform/process.hpp"
#include "platform/signals.hpp"
#include "platform/udp.hpp"

namespace tessovar::platform {
namespace {

using posix::descriptor;
using posix::fail;
using posix::last_error;

// Loops because write may accept only part of the bytes. Each pass drops what was written from the
// front, and an interrupting signal just retries, so success means every byte reached the kernel.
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

// The argument list a started program receives: its name, then `args`, then a null pointer. It
// keeps the strings it points into.
class Arguments {
public:
    // Pointers are taken only after every string is in place, so no later growth of strings_ can
    // move the text they point at.
    Arguments(std::string program, std::span<const std::string> args) {
        strings_.reserve(args.size() + 1);
        strings_.push_back(std::move(program));
        strings_.insert(strings_.end(), args.begin(), args.end());
        for (std::string& text : strings_) {
            pointers_.push_back(text.data());
        }
        pointers_.push_back(nullptr);
    }
    // Copying is deleted, which also leaves no implicit move, because copied pointers would still
    // point into the original's strings.
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    // The argv array for exec. It stays valid only while this object lives.
    char* const* get() const { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

// Reads what is there, up to `size` bytes; 0 at the end of the file.
std::expected<std::size_t, std::error_code> read_some(int fd, char* buffer, std::size_t size) {
    // A signal interrupting the read restarts it. Any other failure returns errno.
    for (;;) {
        ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            return fail();
        }
    }
}

// Writes `bytes` into a file just opened, flushes them to the disk and closes it. A handle that
// is not open stands for the open that failed just before and gives its error.
Status fill_synced(FileHandle file, std::string_view bytes) {
    // The handle is taken by value, so the file is closed on every return: by close() on success,
    // by the destructor on an early error.
    if (!file.ok()) {
        return fail();
    }
    if (auto written = write_all(descriptor(file), bytes); !written) {
        return written;
    }
    // fsync before close, so a successful return means the bytes are on the disk and not only in
    // the page cache.
    if (::fsync(descriptor(file)) != 0) {
        return fail();
    }
    return file.close();
}

// Plain read/write copy for when the kernel cannot copy between the two files itself.
Status copy_by_reading(int in, int out) {
    // Reads go into 64 KiB chunks on the stack. Each chunk is written out whole before the next
    // read.
    std::array<char, 65536> buffer;
    for (;;) {
        auto n = read_some(in, buffer.data(), buffer.size());
        if (!n) {
            return std::unexpected(n.error());
        }
        if (*n == 0) {
            return {};
        }
        if (auto written = write_all(out, {buffer.data(), *n}); !written) {
            return written;
        }
    }
}

// A set variable wins even when its value is empty. Only an unset one falls back to the XDG data
// folder.
std::optional<std::filesystem::path> data_dir(std::string_view variable) {
    if (auto value = env(variable)) {
        return std::filesystem::path(*value);
    }
    return xdg_data_dir();
}

}  // namespace

FileHandle::~FileHandle() {
    // A negative handle means nothing is owned, as after close() or a failed open.
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
    }
}

Status FileHandle::close() {
    // handle_ becomes -1 before the close, so the destructor never closes the same descriptor
    // again, even when close fails.
    int fd = static_cast<int>(std::exchange(handle_, -1));
    if (::close(fd) != 0) {
        return fail();
    }
    return {};
}

std::expected<InputFile, std::error_code> InputFile::open(const std::filesystem::path& path) {
    // O_CLOEXEC keeps the descriptor out of programs started later by spawn_process or
    // run_and_capture.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.ok()) {
        return fail();
    }
    // Whole files are read front to back: let the kernel read ahead generously.
    ::posix_fadvise(descriptor(file), 0, 0, POSIX_FADV_SEQUENTIAL);
    return InputFile(std::move(file));
}

std::expected<std::size_t, std::error_code> InputFile::read(char* buffer, std::size_t size) {
    return read_some(descriptor(file_), buffer, size);
}

std::expected<OutputFile, std::error_code> OutputFile::create(const std::filesystem::path& path) {
    // Existing content is discarded (O_TRUNC). A new file gets 0666 minus the process umask.
    FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.ok()) {
        return fail();
    }
    return OutputFile(std::move(file));
}

Status OutputFile::write(std::string_view bytes) {
    return write_all(descriptor(file_), bytes);
}

Status OutputFile::finish() {
    // The file is closed on every way out, after a failed flush too.
    FileHandle file = std::move(file_);
    if (::fsync(descriptor(file)) != 0) {
        return fail();
    }
    return file.close();
}

Status rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // rename() replaces an existing `to` in one step when both are on one file system. Across file
    // systems it fails with EXDEV.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return fail();
    }
    return {};
}

Status exchange(const std::filesystem::path& a, const std::filesystem::path& b) {
#if defined(__linux__) && defined(SYS_renameat2)
    // Called through syscall(): older C libraries have no renameat2 wrapper.
    constexpr unsigned kRenameExchange = 1U << 1;  // RENAME_EXCHANGE of <linux/fs.h>
    // Both paths must exist. The kernel swaps them in one step, so neither name is ever missing.
    if (::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), kRenameExchange) != 0) {
        return fail();
    }
    return {};
#else
    (void)a;
    (void)b;
    // Systems without renameat2 report not_supported instead of emulating the swap with two
    // renames.
    return std::unexpected(std::make_error_code(std::errc::not_supported));
#endif
}

Status remove_file(const std::filesystem::path& path) {
    // Only the name is removed. A file still held open elsewhere lives on until it is closed.
    if (::unlink(path.c_str()) != 0) {
        return fail();
    }
    return {};
}

Status hard_link(const std::filesystem::path& target, const std::filesystem::path& link) {
    // Both names must be on one file system, and an existing `link` makes the call fail.
    if (::link(target.c_str(), link.c_str()) != 0) {
        return fail();
    }
    return {};
}

namespace {

// Reads an open file to its end straight into a string sized from `expected` (plus room to
// notice growth); a file that grows past `limit` bytes while it is read is refused.
std::expected<std::string, std::error_code> read_to_end(const FileHandle& file,
                                                        std::size_t expected, std::size_t limit) {
    // The extra byte lets a read go past the expected size, which is how growth or an understated
    // size is noticed. Example: expected 10 with limit 10 gives 11 bytes; if an 11th byte arrives,
    // used reaches 11 > 10 and the read is refused.
    std::string content(std::min(expected, limit) + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == content.size()) {
            if (used > limit) {
                return std::unexpected(std::make_error_code(std::errc::file_too_large));
            }
            // The string grows by doubling plus 64 KiB, capped at limit+1 so one byte over the
            // limit can still arrive and be caught on the next pass. Example: size 11 with a large
            // limit grows to 65558.
            content.resize(std::min(content.size() * 2 + 65536, limit + 1));
        }
        auto n = read_some(descriptor(file), content.data() + used, content.size() - used);
        if (!n) {
            return std::unexpected(n.error());
        }
        if (*n == 0) {
            // A zero-length read is the end of file. The unused tail is trimmed off.
            content.resize(used);
            return content;
        }
        used += *n;
    }
}

}  // namespace

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.ok()) {
        return fail();
    }
    struct stat info {};
    std::size_t expected = 0;
    // A failed fstat or a reported size of 0, as pseudo-files often give, just starts small and
    // lets read_to_end grow the string.
    if (::fstat(descriptor(file), &info) == 0 && info.st_size > 0) {
        expected = static_cast<std::size_t>(info.st_size);
    }
    // The limit stays one below the maximum so that limit + 1 inside read_to_end cannot overflow.
    return read_to_end(file, expected, std::numeric_limits<std::size_t>::max() - 1);
}

std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path,
                                                              std::size_t limit) {
    // O_NONBLOCK keeps open from hanging on a FIFO with no writer. O_NOCTTY keeps a terminal from
    // becoming the controlling one. The type checks below then refuse both.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.ok()) {
        return fail();
    }
    struct stat info {};
    if (::fstat(descriptor(file), &info) != 0) {
        return fail();
    }
    if (S_ISDIR(info.st_mode)) {
        return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    }
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    // The size is checked before any reading. A file that grows past the limit during the read is
    // caught by read_to_end instead.
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > limit) {
        return std::unexpected(std::make_error_code(std::errc::file_too_large));
    }
    return read_to_end(file, static_cast<std::size_t>(info.st_size), limit);
}

Status write_file_synced(const std::filesystem::path& path, std::string_view bytes) {
    // A failed open yields a handle that is not ok, and fill_synced then reports errno from that
    // open.
    return fill_synced(
        FileHandle(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)), bytes);
}

Status write_new_private_file(const std::filesystem::path& path, std::string_view bytes) {
    // O_EXCL fails with EEXIST if anything already has the name. Mode 0600, less the umask, lets
    // only the owner read and write it.
    return fill_synced(
        FileHandle(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)), bytes);
}

Status sync_file(const std::filesystem::path& path) {
    // Read-only is enough here, because fsync needs only a descriptor, not write access.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.ok()) {
        return fail();
    }
    if (::fsync(descriptor(file)) != 0) {
        return fail();
    }
    return file.close();
}

Status sync_folder(const std::filesystem::path& folder) {
    // Syncing the folder makes entries created, renamed or removed in it durable, which syncing
    // the files alone does not.
    FileHandle handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle.ok()) {
        return fail();
    }
    if (::fsync(descriptor(handle)) != 0) {
        return fail();
    }
    return handle.close();
}

namespace {

// A file opened for copying, with what fstat says of it.
struct Source {
    FileHandle file;
    struct stat info {};
};

// The descriptor belongs to the returned Source. On an fstat failure it is closed with the local
// Source after fail() has captured errno.
std::expected<Source, std::error_code> open_source(const std::filesystem::path& from) {
    Source source{FileHandle(::open(from.c_str(), O_RDONLY | O_CLOEXEC))};
    if (!source.file.ok()) {
        return fail();
    }
    if (::fstat(descriptor(source.file), &source.info) != 0) {
        return fail();
    }
    return source;
}

}  // namespace

Status copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    auto source = open_source(from);
    if (!source) {
        return std::unexpected(source.error());
    }
    // These bind to the members of the value held in `source`, which lives until the function
    // returns.
    const auto& [in, info] = *source;
    // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
    // The umask still applies when open creates the file.
    FileHandle out(
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, info.st_mode & 07777));
    if (!out.ok()) {
        return fail();
    }
    // An existing target keeps its old mode through open(); copy the source's explicitly.
    if (::fchmod(descriptor(out), info.st_mode & 07777) != 0) {
        return fail();
    }
    // Counts the bytes the offload moved, to tell whether falling back to plain copying is still
    // possible.
    off_t copied = 0;
    for (;;) {
        // Null offsets make the kernel use and advance both files' own offsets. Up to 1 GiB (1 <<
        // 30) is asked for per call.
        ssize_t n =
            ::copy_file_range(descriptor(in), nullptr, descriptor(out), nullptr, 1 << 30, 0);
        if (n > 0) {
            copied += n;
            continue;
        }
        if (n == 0) {
            // Not trusted as the end: some file systems and pseudo-files give 0 before it.
            // Plain reads go on from where the offload stopped and find the real end.
            break;
        }
        if (errno == EINTR) {
            continue;
        }
        bool refused = errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                       errno == EOPNOTSUPP || errno == EPERM;
        // Once some bytes have moved, any error is returned. Before that, these particular errors
        // only mean the offload is unavailable here.
        if (!refused || copied != 0) {
            return fail();
        }
        break;
    }
    // Offload refused (before any byte moved) or stopped: both offsets stand where it left off.
    if (auto plain = copy_by_reading(descriptor(in), descriptor(out)); !plain) {
        return plain;
    }
    // Unlike copy_new_file, no fsync is done here. Errors from close are still reported.
    return out.close();
}

Status copy_new_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    auto source = open_source(from);
    if (!source) {
        return std::unexpected(source.error());
    }
    const auto& [in, info] = *source;
    // O_EXCL with O_CREAT also refuses a link at `to`, dangling or not.
    FileHandle out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          info.st_mode & 07777));
    if (!out.ok()) {
        return fail();
    }
    // Only plain reads and writes are used here; the kernel offload in copy_file is not tried.
    if (auto copied = copy_by_reading(descriptor(in), descriptor(out)); !copied) {
        return copied;
    }
    // The copy is flushed to disk before close, so success means it is durable.
    if (::fsync(descriptor(out)) != 0) {
        return fail();
    }
    return out.close();
}

Status make_read_only(const std::filesystem::path& path, bool executable) {
    // 0555 keeps read and execute for everyone and 0444 keeps read only. Write is removed for all.
    if (::chmod(path.c_str(), executable ? 0555 : 0444) != 0) {
        return fail();
    }
    return {};
}

Status make_executable(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return fail();
    }
    // Execute wherever read is allowed: r-- becomes r-x for owner, group and others alike.
    mode_t mode = info.st_mode & 07777;
    // Example: 0640 & 0444 = 0440, and 0440 >> 2 = 0110, so the new mode is 0750.
    mode |= (mode & 0444) >> 2;
    if (::chmod(path.c_str(), mode) != 0) {
        return fail();
    }
    return {};
}

std::string error_text(std::error_code code) {
    // Codes from other categories, such as the resolver's, carry their own message.
    if (code.category() != std::system_category() && code.category() != std::generic_category()) {
        return code.message();
    }
    std::array<char, 256> buffer{};
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = ::strerror_r(code.value(), buffer.data(), buffer.size());
    // Falls back to the category's message when no text came back.
    return text != nullptr ? std::string(text) : code.message();
}

std::string path_text(const std::filesystem::path& path) {
    // On POSIX the native form is already a byte string and is returned unchanged.
    return path.native();
}

std::optional<std::string> env(std::string_view name) {
    // getenv needs a null-terminated name, hence the temporary string.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::filesystem::path> roaming_data_dir() {
    // APPDATA, if set, takes the place of the XDG data folder.
    return data_dir("APPDATA");
}

std::optional<std::filesystem::path> local_data_dir() {
    // LOCALAPPDATA, if set, takes the place of the XDG data folder, just as APPDATA does for
    // roaming_data_dir.
    return data_dir("LOCALAPPDATA");
}

std::optional<std::filesystem::path> xdg_data_dir() {
    // An empty XDG_DATA_HOME counts as unset, and so does an empty HOME below.
    if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty()) {
        return std::filesystem::path(*xdg);
    }
    if (auto home = env("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home) / ".local" / "share";
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> executable_path() {
    std::error_code error;
    // /proc/self/exe is a Linux link to the running binary. Without /proc the read fails and this
    // returns nothing.
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) {
        return std::nullopt;
    }
    return path;
}

std::expected<Process, std::error_code> spawn_process(const std::filesystem::path& program,
                                                      std::span<const std::string> args,
                                                      const std::filesystem::path& working_dir) {
    // argv must outlive posix_spawn, which reads its pointers during the call.
    Arguments argv(program.string(), args);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int error = 0;
    if (!working_dir.empty()) {
        // This non-portable extension makes the child change folder before exec. If adding it
        // fails, no process is started and its error is returned.
        error = posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
    }
    pid_t pid = -1;
    if (error == 0) {
        // glibc reports a failed exec (missing file, no execute bit) as the spawn's own error.
        error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.get(), environ);
    }
    // The actions are destroyed on every path after init, whether the spawn ran or not.
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        return std::unexpected(std::error_code(error, std::system_category()));
    }
    // The caller owns this pid and must pass it to wait_process once, or the ended child stays a
    // zombie.
    return Process{pid};
}

std::expected<ProcessOutput, std::error_code> run_and_capture(const std::string& program,
                                                              std::span<const std::string> args) {
    int out_pipe[2];
    int err_pipe[2];
    // O_CLOEXEC on every end keeps the pipes out of the child. Only the dup2 copies on descriptors
    // 1 and 2, which do not inherit the flag, reach it.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
        return fail();
    }
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
        int saved = errno;
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return std::unexpected(std::error_code(saved, std::system_category()));
    }
    Arguments argv(program, args);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard input reads /dev/null, so a helper that reads input sees end of file at
    // once.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    pid_t pid = -1;
    // posix_spawnp searches PATH when `program` has no slash.
    int error = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.get(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // The parent's write ends are closed before this check, on success too. Otherwise the reads
    // would never see end of file when the child exits.
    if (error != 0) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        return std::unexpected(std::error_code(error, std::system_category()));
    }
    // Read both pipes until they close; a helper that fills one while we wait on the other
    // would otherwise block forever.
    ProcessOutput output;
    // poll ignores descriptors set to -1, which is how a closed pipe drops out of later rounds.
    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&output.out, &output.err};
    int open_count = 2;
    std::array<char, 4096> buffer;
    while (open_count > 0) {
        // With no timeout, poll blocks until a pipe has data or hangs up. A failure other than
        // EINTR stops reading, but the child is still waited for.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR are read too, so a closed pipe yields the zero-length read that
            // retires it.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n > 0) {
                sinks[i]->append(buffer.data(), static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                // The loop ends once both pipes have reached end of file or failed.
                --open_count;
            }
        }
    }
    // Closes any pipe left open after a poll failure.
    for (auto& fd : fds) {
        if (fd.fd >= 0) {
            ::close(fd.fd);
        }
    }
    // The child is waited for only after both pipes are drained, so it never blocks on a full pipe
    // while the parent waits.
    output.status = wait_process(Process{pid});
    return output;
}

int wait_process(Process process) {
    int status = 0;
    // Retries when a signal interrupts the wait. Any other error gives -1.
    while (::waitpid(static_cast<pid_t>(process.id), &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    // Only the low 8 bits of an exit code survive. A child killed by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void release_free_memory() {
#if defined(__GLIBC__)
    // The argument 0 asks glibc to leave no extra free space untrimmed at the top of the heap.
    malloc_trim(0);
#endif
}

bool stderr_is_terminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

void exit_process(int status) {
    // _Exit flushes no stdio buffers, so every open C stream is flushed first.
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace tessovar::platform

// UDP sockets, the name resolver and stop signals.
namespace tessovar::platform {
namespace {

// getaddrinfo's own error numbers, with gai_strerror's texts.
class ResolverCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "resolver"; }
    // gai_strerror's text is copied into the returned string.
    std::string message(int code) const override { return ::gai_strerror(code); }
};

const std::error_category& resolver_category() {
    // There is one static instance because error_category compares by address, so every resolver
    // code must use this object.
    static const ResolverCategory category;
    return category;
}

// A whole decimal number no greater than 65535. getaddrinfo itself would wrap 70000 round to
// 4464 and read an empty service as port 0.
bool is_port_number(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned long>(c - '0');
        // The check runs after each digit, so the value never exceeds 655359. Leading zeros still
        // pass: "00080" gives 80.
        if (value > 65535) {
            return false;
        }
    }
    return true;
}

// The port goes to network byte order. The four address bytes are copied as stored, first byte
// first, which is already network order.
sockaddr_in to_sockaddr(const Ipv4Endpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    std::memcpy(&address.sin_addr, endpoint.address.data(), endpoint.address.size());
    return address;
}

// The inverse of to_sockaddr: the address bytes are copied as they are and the port is turned back
// to host order.
Ipv4Endpoint from_sockaddr(const sockaddr_in& address) {
    Ipv4Endpoint endpoint;
    std::memcpy(endpoint.address.data(), &address.sin_addr, endpoint.address.size());
    endpoint.port = ntohs(address.sin_port);
    return endpoint;
}

// volatile sig_atomic_t is the type a signal handler may write and the main code may read.
volatile std::sig_atomic_t stop_signal = 0;

void note_stop_signal(int) {
    // The handler only sets the flag, and the receive loop notices it on its next pass.
    stop_signal = 1;
}

// Often enough that a signal landing just before a receive starts is still seen promptly.
constexpr std::chrono::milliseconds kStopCheckInterval{200};

}  // namespace

std::string endpoint_text(const Ipv4Endpoint& endpoint) {
    // The four address bytes come out in order, separated by dots, followed by a colon and the
    // port.
    return fmt::format("{}.{}.{}.{}:{}", endpoint.address[0], endpoint.address[1],
                       endpoint.address[2], endpoint.address[3], endpoint.port);
}

std::expected<std::vector<Ipv4Endpoint>, std::error_code> resolve_ipv4(const std::string& host,
                                                                       const std::string& port) {
    // The port is checked first, so an out-of-range or non-numeric port fails as EAI_NONAME
    // instead of being reinterpreted by getaddrinfo.
    if (!is_port_number(port)) {
        return std::unexpected(std::error_code(EAI_NONAME, resolver_category()));
    }
    addrinfo hints{};
    // Any family: an IPv6-only host must come back as an answer without IPv4 entries, not as
    // a failed lookup.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    // With AI_NUMERICSERV the port is never looked up as a service name.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    int error = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    // EAI_SYSTEM means the real cause is in errno.
    if (error == EAI_SYSTEM) {
        return fail();
    }
    if (error != 0) {
        return std::unexpected(std::error_code(error, resolver_category()));
    }
    std::vector<Ipv4Endpoint> out;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        // Only IPv4 entries are kept, so a host with only IPv6 answers gives an empty list, not an
        // error.
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in address{};
            // The entry is copied into a sockaddr_in instead of being read through the generic
            // pointer.
            std::memcpy(&address, entry->ai_addr, sizeof address);
            out.push_back(from_sockaddr(address));
        }
    }
    ::freeaddrinfo(found);
    return out;
}

std::expected<UdpSocket, std::error_code> UdpSocket::bind(const Ipv4Endpoint& local) {
    // SOCK_CLOEXEC keeps the socket out of spawned programs.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        return fail();
    }
    // The socket is owned before bind, so a failed bind closes it. fail() reads errno in the
    // return expression, before the destructor runs.
    UdpSocket socket(fd);
    sockaddr_in address = to_sockaddr(local);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return fail();
    }
    return socket;
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : handle_(other.handle_) {
    other.handle_ = -1;
}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    // Swapping hands the old descriptor to `other`, whose destructor closes it.
    std::swap(handle_, other.handle_);
    return *this;
}

UdpSocket::~UdpSocket() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
    }
}

// After binding to port 0, this reports the port the kernel chose.
std::expected<Ipv4Endpoint, std::error_code> UdpSocket::local_endpoint() const {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(static_cast<int>(handle_), reinterpret_cast<sockaddr*>(&address), &size) !=
        0) {
        return fail();
    }
    return from_sockaddr(address);
}

Status UdpSocket::send_to(std::string_view bytes, const Ipv4Endpoint& to) {
    sockaddr_in address = to_sockaddr(to);
    for (;;) {
        ssize_t sent = ::sendto(static_cast<int>(handle_), bytes.data(), bytes.size(), 0,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
        // A UDP datagram is sent whole or not at all, so any non-negative result is success.
        if (sent >= 0) {
            return {};
        }
        if (errno != EINTR) {
            return fail();
        }
    }
}

Status UdpSocket::set_receive_timeout(std::chrono::milliseconds timeout) {
    // A zero SO_RCVTIMEO means no time-out at all, so the value must be positive. Example: 1500 ms
    // becomes 1 s and 500000 µs.
    assert(timeout.count() > 0);
    timeval value{};
    value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000);
    if (::setsockopt(static_cast<int>(handle_), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) !=
        0) {
        return fail();
    }
    return {};
}

// A datagram longer than the buffer is cut to the buffer's size with no error. A time-out shows up
// as EAGAIN or EWOULDBLOCK.
std::expected<UdpSocket::Datagram, std::error_code> UdpSocket::receive(std::span<char> buffer) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    ssize_t n = ::recvfrom(static_cast<int>(handle_), buffer.data(), buffer.size(), 0,
                           reinterpret_cast<sockaddr*>(&address), &size);
    if (n < 0) {
        return fail();
    }
    return Datagram{static_cast<std::size_t>(n), from_sockaddr(address)};
}

Status answer_until_stopped(UdpSocket& socket, std::size_t buffer_size,
                            const DatagramAnswer& answer) {
    // The time-out bounds each blocking receive, so the stop flag is checked at least every 200
    // ms.
    if (auto set = socket.set_receive_timeout(kStopCheckInterval); !set) {
        return set;
    }
    std::vector<char> buffer(buffer_size);
    while (!stop_requested()) {
        auto datagram = socket.receive(buffer);
        if (!datagram) {
            int code = datagram.error().value();
            // Time-outs and signal interruptions only loop back to check the stop flag. Any other
            // error ends the loop.
            if (code == EAGAIN || code == EWOULDBLOCK || code == EINTR) {
                continue;
            }
            return std::unexpected(datagram.error());
        }
        // `answer` sees only the bytes received. A reply that tests false sends nothing.
        auto reply = answer({buffer.data(), datagram->size}, datagram->from);
        if (reply) {
            // A sender that cannot be answered (gone, or a forged address) is its own loss.
            (void)socket.send_to(*reply, datagram->from);
        }
    }
    // Reached only once a stop signal has set the flag.
    return {};
}

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = note_stop_signal;
    // No extra signals are blocked while the handler runs, since it only sets one flag.
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking receive returns EINTR at once instead of waiting out its
    // time-out.
    action.sa_flags = 0;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool stop_requested() {
    return stop_signal != 0;
}

}  // namespace tessovar::platform
