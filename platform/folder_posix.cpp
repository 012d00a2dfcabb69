// POSIX implementation of folders walked by handle (openat and friends).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "platform/folder.hpp"
#include "platform/posix_errors.hpp"
#include "platform/try.hpp"

namespace tessovar::platform {
namespace {

using posix::descriptor;
using posix::fail;
using posix::last_error;

EntryKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) {
        return EntryKind::File;
    }
    if (S_ISDIR(mode)) {
        return EntryKind::Folder;
    }
    if (S_ISLNK(mode)) {
        return EntryKind::Link;
    }
    return EntryKind::Other;
}

// The kind the listing already knows; nothing when the file system leaves it to a stat.
std::optional<EntryKind> listed_kind(unsigned char type) {
    switch (type) {
        case DT_REG:
            return EntryKind::File;
        case DT_DIR:
            return EntryKind::Folder;
        case DT_LNK:
            return EntryKind::Link;
        case DT_UNKNOWN:
            return std::nullopt;
        default:
            return EntryKind::Other;
    }
}

bool no_room(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EROFS;
}

std::unexpected<CopyFailure> source_failed() {
    return std::unexpected(CopyFailure{last_error(), true});
}

std::unexpected<CopyFailure> copy_failed() {
    return std::unexpected(CopyFailure{last_error(), false});
}

Status write_all(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail();
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

// Copies from both files' current offsets to the end of `in`: by the kernel while it can
// (copy offload), then by reading and writing from wherever it stopped. The end is only ever
// taken from read(), so an offload that stops early cannot pass for the end of the file.
std::expected<void, CopyFailure> copy_bytes(int in, int out) {
    for (;;) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
        if (n > 0) {
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && no_room(errno)) {
            return copy_failed();
        }
        bool refused = n == 0 || errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                       errno == EOPNOTSUPP || errno == EPERM;
        if (!refused) {
            return source_failed();
        }
        break;
    }
    // The offsets moved with every byte the kernel copied: go on from there.
    std::array<char, 65536> buffer;
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return source_failed();
        }
        if (n == 0) {
            return {};
        }
        if (auto written = write_all(out, buffer.data(), static_cast<std::size_t>(n)); !written) {
            return std::unexpected(CopyFailure{written.error(), false});
        }
    }
}

}  // namespace

std::expected<Folder, std::error_code> Folder::open(const std::filesystem::path& path) {
    FileHandle handle(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle.ok()) {
        return fail();
    }
    return Folder(std::move(handle));
}

std::expected<Folder, std::error_code> Folder::create(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0777) != 0) {
        return fail();
    }
    FileHandle handle(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!handle.ok()) {
        return fail();
    }
    return Folder(std::move(handle));
}

std::expected<std::vector<FolderEntry>, std::error_code> Folder::entries() const {
    // A handle of its own for the listing, which owns it and moves its offset.
    int fd = ::openat(descriptor(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return fail();
    }
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        std::error_code error = last_error();
        ::close(fd);
        return std::unexpected(error);
    }
    std::vector<FolderEntry> found;
    std::error_code error;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            error = errno != 0 ? last_error() : std::error_code();
            break;
        }
        std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        std::optional<EntryKind> kind = listed_kind(entry->d_type);
        if (!kind) {
            struct stat info {};
            if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) {
                    continue;  // gone since it was listed
                }
                error = last_error();
                break;
            }
            kind = kind_of(info.st_mode);
        }
        found.push_back({std::move(name), *kind});
    }
    ::closedir(listing);
    if (error) {
        return std::unexpected(error);
    }
    std::sort(found.begin(), found.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return found;
}

std::expected<Folder, std::error_code> Folder::open_folder(const std::string& name) const {
    FileHandle handle(::openat(descriptor(handle_), name.c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!handle.ok()) {
        return fail();
    }
    return Folder(std::move(handle));
}

std::expected<Folder, std::error_code> Folder::create_folder(const std::string& name) const {
    if (::mkdirat(descriptor(handle_), name.c_str(), 0777) != 0) {
        return fail();
    }
    return open_folder(name);
}

std::expected<std::string, std::error_code> Folder::read_link(const std::string& name) const {
    std::string target(256, '\0');
    for (;;) {
        ssize_t n = ::readlinkat(descriptor(handle_), name.c_str(), target.data(), target.size());
        if (n < 0) {
            return fail();
        }
        // A full buffer may have cut the text short: try again with more room.
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

Status Folder::create_link(const std::string& name, const std::string& target) const {
    if (::symlinkat(target.c_str(), descriptor(handle_), name.c_str()) != 0) {
        return fail();
    }
    return {};
}

Status Folder::take_times_of(const Folder& other) const {
    struct stat info {};
    if (::fstat(descriptor(other.handle_), &info) != 0) {
        return fail();
    }
    const std::array<timespec, 2> times{info.st_atim, info.st_mtim};
    if (::futimens(descriptor(handle_), times.data()) != 0) {
        return fail();
    }
    return {};
}

Status Folder::sync_file_system() const {
    if (::syncfs(descriptor(handle_)) != 0) {
        return fail();
    }
    return {};
}

std::expected<EntryKind, CopyFailure> copy_regular_file(const Folder& from, const std::string& name,
                                                        const Folder& to) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer. It changes nothing for the reads
    // of a regular file, the only kind read below.
    FileHandle in(::openat(descriptor(from.handle_), name.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!in.ok()) {
        if (errno == ELOOP) {
            return EntryKind::Link;  // became a link since it was listed
        }
        if (errno == ENXIO) {
            return EntryKind::Other;  // a socket
        }
        return source_failed();
    }
    struct stat info {};
    if (::fstat(descriptor(in), &info) != 0) {
        return source_failed();
    }
    if (!S_ISREG(info.st_mode)) {
        return kind_of(info.st_mode);
    }
    // Permission bits only: a copy never becomes set-user-id.
    const mode_t mode = info.st_mode & 0777;
    FileHandle out(::openat(descriptor(to.handle_), name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!out.ok()) {
        return copy_failed();
    }
    // The umask narrowed the mode given to openat.
    if (::fchmod(descriptor(out), mode) != 0) {
        return copy_failed();
    }
    TESSOVAR_TRY(copy_bytes(descriptor(in), descriptor(out)));
    const std::array<timespec, 2> times{info.st_atim, info.st_mtim};
    if (::futimens(descriptor(out), times.data()) != 0) {
        return copy_failed();
    }
    // Start writing the copy to the disk now, without waiting: the disk works on this file
    // while the next one is copied, and sync_file_system waits for all of them at the end.
    // Only a head start, so a refusal changes nothing.
    (void)::sync_file_range(descriptor(out), 0, 0, SYNC_FILE_RANGE_WRITE);
    if (auto closed = out.close(); !closed) {
        return std::unexpected(CopyFailure{closed.error(), false});
    }
    return EntryKind::File;
}

}  // namespace tessovar::platform
