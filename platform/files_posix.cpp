// POSIX files: open, read, write, flush, rename, link and copy (Linux today).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/files.hpp"
#include "platform/posix_errors.hpp"
#include "platform/try.hpp"

namespace tessovar::platform {
namespace {

using posix::descriptor;
using posix::fail;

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

// Reads what is there, up to `size` bytes; 0 at the end of the file.
std::expected<std::size_t, std::error_code> read_some(int fd, char* buffer, std::size_t size) {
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
    if (!file.ok()) {
        return fail();
    }
    TESSOVAR_TRY(write_all(descriptor(file), bytes));
    if (::fsync(descriptor(file)) != 0) {
        return fail();
    }
    return file.close();
}

// Plain read/write copy for when the kernel cannot copy between the two files itself.
Status copy_by_reading(int in, int out) {
    std::array<char, 65536> buffer;
    for (;;) {
        TESSOVAR_TRY_ASSIGN(auto n, read_some(in, buffer.data(), buffer.size()));
        if (n == 0) {
            return {};
        }
        if (auto written = write_all(out, {buffer.data(), n}); !written) {
            return written;
        }
    }
}

}  // namespace

FileHandle::~FileHandle() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
    }
}

Status FileHandle::close() {
    int fd = static_cast<int>(std::exchange(handle_, -1));
    if (::close(fd) != 0) {
        return fail();
    }
    return {};
}

std::expected<InputFile, std::error_code> InputFile::open(const std::filesystem::path& path) {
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
    FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.ok()) {
        return fail();
    }
    return OutputFile(std::move(file));
}

std::expected<OutputFile, std::error_code> OutputFile::open_end(const std::filesystem::path& path) {
    FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    if (!file.ok()) {
        return fail();
    }
    return OutputFile(std::move(file));
}

Status OutputFile::write(std::string_view bytes) {
    return write_all(descriptor(file_), bytes);
}

bool is_disk_full(std::error_code code) {
    return code == std::errc::no_space_on_device ||
           (code.category() == std::generic_category() && code.value() == EDQUOT) ||
           (code.category() == std::system_category() && code.value() == EDQUOT);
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
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return fail();
    }
    return {};
}

Status exchange(const std::filesystem::path& a, const std::filesystem::path& b) {
#if defined(__linux__) && defined(SYS_renameat2)
    // Called through syscall(): older C libraries have no renameat2 wrapper.
    constexpr unsigned kRenameExchange = 1U << 1;  // RENAME_EXCHANGE of <linux/fs.h>
    if (::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), kRenameExchange) != 0) {
        return fail();
    }
    return {};
#else
    (void)a;
    (void)b;
    return std::unexpected(std::make_error_code(std::errc::not_supported));
#endif
}

Status remove_file(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0) {
        return fail();
    }
    return {};
}

Status remove_tree(const std::filesystem::path& path) {
    // A file's mode never stops its removal here: only its folder's does.
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error) {
        return std::unexpected(error);
    }
    return {};
}

Status hard_link(const std::filesystem::path& target, const std::filesystem::path& link) {
    if (::link(target.c_str(), link.c_str()) != 0) {
        return fail();
    }
    return {};
}

std::expected<std::uint64_t, std::error_code> allocation_unit(const std::filesystem::path& folder) {
    struct statvfs facts {};
    if (::statvfs(folder.c_str(), &facts) != 0) {
        return fail();
    }
    // Some file systems leave the fragment size out and mean the block size.
    return facts.f_frsize != 0 ? facts.f_frsize : facts.f_bsize;
}

namespace {

// Reads an open file to its end straight into a string sized from `expected` (plus room to
// notice growth); a file that grows past `limit` bytes while it is read is refused.
std::expected<std::string, std::error_code> read_to_end(const FileHandle& file,
                                                        std::size_t expected, std::size_t limit) {
    std::string content(std::min(expected, limit) + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == content.size()) {
            if (used > limit) {
                return std::unexpected(std::make_error_code(std::errc::file_too_large));
            }
            content.resize(std::min(content.size() * 2 + 65536, limit + 1));
        }
        TESSOVAR_TRY_ASSIGN(
            auto n, read_some(descriptor(file), content.data() + used, content.size() - used));
        if (n == 0) {
            content.resize(used);
            return content;
        }
        used += n;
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
    if (::fstat(descriptor(file), &info) == 0 && info.st_size > 0) {
        expected = static_cast<std::size_t>(info.st_size);
    }
    return read_to_end(file, expected, std::numeric_limits<std::size_t>::max() - 1);
}

std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path,
                                                              std::size_t limit) {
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
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > limit) {
        return std::unexpected(std::make_error_code(std::errc::file_too_large));
    }
    return read_to_end(file, static_cast<std::size_t>(info.st_size), limit);
}

Status write_file_synced(const std::filesystem::path& path, std::string_view bytes) {
    return fill_synced(
        FileHandle(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)), bytes);
}

Status append_file(const std::filesystem::path& path, std::string_view bytes) {
    // O_APPEND moves every write to the end of the file as it happens, whoever wrote last.
    FileHandle file(
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    if (!file.ok()) {
        return fail();
    }
    TESSOVAR_TRY(write_all(descriptor(file), bytes));
    return file.close();
}

Status write_new_private_file(const std::filesystem::path& path, std::string_view bytes) {
    return fill_synced(
        FileHandle(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)), bytes);
}

Status sync_file(const std::filesystem::path& path) {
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
    TESSOVAR_TRY_ASSIGN(auto source, open_source(from));
    const auto& [in, info] = source;
    FileHandle out(
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, info.st_mode & 07777));
    if (!out.ok()) {
        return fail();
    }
    // An existing target keeps its old mode through open(); copy the source's explicitly.
    if (::fchmod(descriptor(out), info.st_mode & 07777) != 0) {
        return fail();
    }
    off_t copied = 0;
    for (;;) {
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
        if (!refused || copied != 0) {
            return fail();
        }
        break;
    }
    // Offload refused (before any byte moved) or stopped: both offsets stand where it left off.
    TESSOVAR_TRY(copy_by_reading(descriptor(in), descriptor(out)));
    return out.close();
}

Status copy_new_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    TESSOVAR_TRY_ASSIGN(auto source, open_source(from));
    const auto& [in, info] = source;
    // O_EXCL with O_CREAT also refuses a link at `to`, dangling or not.
    FileHandle out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          info.st_mode & 07777));
    if (!out.ok()) {
        return fail();
    }
    TESSOVAR_TRY(copy_by_reading(descriptor(in), descriptor(out)));
    if (::fsync(descriptor(out)) != 0) {
        return fail();
    }
    return out.close();
}

Status make_read_only(const std::filesystem::path& path, bool executable) {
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

std::string path_text(const std::filesystem::path& path) {
    return path.native();
}

}  // namespace tessovar::platform
