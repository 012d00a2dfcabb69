// Windows files through the wide-character API: open, read, write, flush, rename, link, copy.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "platform/files.hpp"
#include "platform/try.hpp"
#include "platform/win32_support.hpp"

namespace tessovar::platform {
namespace {

using win32::api_path;
using win32::fail;
using win32::fail_with;
using win32::file_handle;
using win32::handle_of;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The largest piece one ReadFile or WriteFile call takes.
constexpr std::size_t kMaxChunk = 1U << 30;

HANDLE open_file(const std::filesystem::path& path, DWORD access, DWORD share, DWORD disposition,
                 DWORD flags = FILE_ATTRIBUTE_NORMAL, SECURITY_ATTRIBUTES* security = nullptr) {
    return ::CreateFileW(api_path(path).c_str(), access, share, security, disposition, flags,
                         nullptr);
}

Status write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        DWORD chunk = static_cast<DWORD>(std::min(bytes.size(), kMaxChunk));
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
            return fail();
        }
        bytes.remove_prefix(written);
    }
    return {};
}

std::expected<std::size_t, std::error_code> read_some(HANDLE file, char* buffer, std::size_t size) {
    DWORD read = 0;
    DWORD chunk = static_cast<DWORD>(std::min(size, kMaxChunk));
    if (!::ReadFile(file, buffer, chunk, &read, nullptr)) {
        // A pipe whose writer is gone has simply ended.
        if (::GetLastError() == ERROR_BROKEN_PIPE) {
            return 0;
        }
        return fail();
    }
    return read;
}

// Writes `bytes` into a file just opened, flushes them to the disk and closes it. A handle that
// is not open stands for the open that failed just before and gives its error.
Status fill_synced(FileHandle file, std::string_view bytes) {
    if (!file.ok()) {
        return fail();
    }
    TESSOVAR_TRY(write_all(handle_of(file), bytes));
    if (!::FlushFileBuffers(handle_of(file))) {
        return fail();
    }
    return file.close();
}

Status copy_by_reading(HANDLE in, HANDLE out) {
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

// Takes the read-only attribute off a file so that it can be removed or replaced; false when
// the entry has no such attribute (or is gone), so the caller's first error stands.
bool clear_read_only(const std::wstring& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    return ::SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}) != 0;
}

// Removes a read-only file through one handle: the attribute is taken off, the file marked
// for deletion and the attribute put back, so that the file's other names (the object of a
// runtime file made as a hard link) stay sealed. False with the system's error otherwise.
bool delete_sealed(const std::wstring& name) {
    HANDLE file = ::CreateFileW(name.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    FILE_BASIC_INFO basic{};
    bool deleted = false;
    DWORD error = ERROR_SUCCESS;
    if (::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
        const DWORD sealed = basic.FileAttributes;
        basic.FileAttributes &= ~DWORD{FILE_ATTRIBUTE_READONLY};
        if (basic.FileAttributes == 0) {
            basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        }
        if (::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)) {
            FILE_DISPOSITION_INFO dispose{TRUE};
            deleted =
                ::SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
            error = ::GetLastError();
            basic.FileAttributes = sealed;
            (void)::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
        } else {
            error = ::GetLastError();
        }
    } else {
        error = ::GetLastError();
    }
    ::CloseHandle(file);
    ::SetLastError(deleted ? ERROR_SUCCESS : error);
    return deleted;
}

std::expected<std::string, std::error_code> read_to_end(HANDLE file, std::size_t expected,
                                                        std::size_t limit) {
    std::string content(std::min(expected, limit) + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == content.size()) {
            if (used > limit) {
                return std::unexpected(std::make_error_code(std::errc::file_too_large));
            }
            content.resize(std::min(content.size() * 2 + 65536, limit + 1));
        }
        TESSOVAR_TRY_ASSIGN(auto n, read_some(file, content.data() + used, content.size() - used));
        if (n == 0) {
            content.resize(used);
            return content;
        }
        used += n;
    }
}

}  // namespace

FileHandle::~FileHandle() {
    if (handle_ >= 0) {
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    }
}

Status FileHandle::close() {
    HANDLE handle = reinterpret_cast<HANDLE>(std::exchange(handle_, -1));
    if (!::CloseHandle(handle)) {
        return fail();
    }
    return {};
}

std::expected<InputFile, std::error_code> InputFile::open(const std::filesystem::path& path) {
    FileHandle file = file_handle(open_file(path, GENERIC_READ, kShareAll, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
    if (!file.ok()) {
        return fail();
    }
    return InputFile(std::move(file));
}

std::expected<std::size_t, std::error_code> InputFile::read(char* buffer, std::size_t size) {
    return read_some(handle_of(file_), buffer, size);
}

std::expected<OutputFile, std::error_code> OutputFile::create(const std::filesystem::path& path) {
    FileHandle file = file_handle(
        open_file(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_ALWAYS));
    if (!file.ok()) {
        return fail();
    }
    return OutputFile(std::move(file));
}

std::expected<OutputFile, std::error_code> OutputFile::open_end(const std::filesystem::path& path) {
    FileHandle file = file_handle(
        open_file(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_ALWAYS));
    if (!file.ok()) {
        return fail();
    }
    if (!::SetFilePointerEx(handle_of(file), LARGE_INTEGER{}, nullptr, FILE_END)) {
        return fail();
    }
    return OutputFile(std::move(file));
}

Status OutputFile::write(std::string_view bytes) {
    return write_all(handle_of(file_), bytes);
}

bool is_disk_full(std::error_code code) {
    // ERROR_DISK_QUOTA_EXCEEDED, which MinGW-w64's headers lack.
    constexpr DWORD kDiskQuotaExceeded = 1295;
    return code.category() == win32::error_category() &&
           (code.value() == ERROR_DISK_FULL || code.value() == ERROR_HANDLE_DISK_FULL ||
            code.value() == static_cast<int>(kDiskQuotaExceeded));
}

Status OutputFile::finish() {
    FileHandle file = std::move(file_);
    if (!::FlushFileBuffers(handle_of(file))) {
        return fail();
    }
    return file.close();
}

Status rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Write-through: the call returns once the rename has reached the disk, which is what a
    // folder flush after a rename gives on POSIX systems.
    constexpr DWORD kFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    std::wstring source = api_path(from);
    std::wstring target = api_path(to);
    if (::MoveFileExW(source.c_str(), target.c_str(), kFlags)) {
        return {};
    }
    DWORD error = ::GetLastError();
    // A sealed (read-only) file in the way is replaced like any other, as on POSIX systems.
    if (error == ERROR_ACCESS_DENIED && clear_read_only(target)) {
        if (::MoveFileExW(source.c_str(), target.c_str(), kFlags)) {
            return {};
        }
        error = ::GetLastError();
    }
    return fail_with(error);
}

Status exchange(const std::filesystem::path&, const std::filesystem::path&) {
    // No atomic swap of two names: callers fall back on two renames.
    return std::unexpected(std::make_error_code(std::errc::not_supported));
}

Status remove_file(const std::filesystem::path& path) {
    std::wstring name = api_path(path);
    DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return fail();
    }
    bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        // A link to a folder is removed as a folder entry, without touching its target; a real
        // folder is never removed here.
        if (!link) {
            return std::unexpected(std::make_error_code(std::errc::is_a_directory));
        }
        if (!::RemoveDirectoryW(name.c_str())) {
            return fail();
        }
        return {};
    }
    if (::DeleteFileW(name.c_str())) {
        return {};
    }
    DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        if (delete_sealed(name)) {
            return {};
        }
        error = ::GetLastError();
    }
    return fail_with(error);
}

Status remove_tree(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::remove_all(api_path(path), error);
    if (!error) {
        return {};
    }
    // Sealed (read-only) files stop the plain removal: they go one by one, then the rest.
    std::vector<std::filesystem::path> files;
    std::error_code walk_error;
    for (auto it = std::filesystem::recursive_directory_iterator(api_path(path), walk_error);
         !walk_error && it != std::filesystem::recursive_directory_iterator();
         it.increment(walk_error)) {
        std::error_code kind_error;
        if (it->is_symlink(kind_error) || !it->is_directory(kind_error)) {
            files.push_back(it->path());
        }
    }
    for (const auto& file : files) {
        auto removed = remove_file(file);
        if (!removed && removed.error() != std::errc::no_such_file_or_directory) {
            return removed;
        }
    }
    error.clear();
    std::filesystem::remove_all(api_path(path), error);
    if (error) {
        return std::unexpected(error);
    }
    return {};
}

Status hard_link(const std::filesystem::path& target, const std::filesystem::path& link) {
    if (!::CreateHardLinkW(api_path(link).c_str(), api_path(target).c_str(), nullptr)) {
        return fail();
    }
    return {};
}

std::expected<std::uint64_t, std::error_code> allocation_unit(const std::filesystem::path& folder) {
    // GetDiskFreeSpaceW wants the root of the volume (a drive, a share or a mounted folder).
    std::wstring volume(MAX_PATH + 1, L'\0');
    if (!::GetVolumePathNameW(api_path(folder).c_str(), volume.data(),
                              static_cast<DWORD>(volume.size()))) {
        return fail();
    }
    DWORD sectors_per_cluster = 0;
    DWORD bytes_per_sector = 0;
    DWORD free_clusters = 0;
    DWORD clusters = 0;
    if (!::GetDiskFreeSpaceW(volume.c_str(), &sectors_per_cluster, &bytes_per_sector,
                             &free_clusters, &clusters)) {
        return fail();
    }
    return std::uint64_t{sectors_per_cluster} * bytes_per_sector;
}

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
    FileHandle file = file_handle(open_file(path, GENERIC_READ, kShareAll, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
    if (!file.ok()) {
        return fail();
    }
    LARGE_INTEGER size{};
    std::size_t expected = 0;
    if (::GetFileSizeEx(handle_of(file), &size) && size.QuadPart > 0) {
        expected = static_cast<std::size_t>(size.QuadPart);
    }
    return read_to_end(handle_of(file), expected, std::numeric_limits<std::size_t>::max() - 1);
}

std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path,
                                                              std::size_t limit) {
    // Backup semantics let a folder be opened too, so that it is told apart from a missing file.
    FileHandle file = file_handle(
        open_file(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    if (!file.ok()) {
        return fail();
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle_of(file), &info)) {
        return fail();
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    }
    if (::GetFileType(handle_of(file)) != FILE_TYPE_DISK) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    if (size > limit) {
        return std::unexpected(std::make_error_code(std::errc::file_too_large));
    }
    return read_to_end(handle_of(file), static_cast<std::size_t>(size), limit);
}

Status write_file_synced(const std::filesystem::path& path, std::string_view bytes) {
    return fill_synced(file_handle(open_file(path, GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_ALWAYS)),
                       bytes);
}

Status append_file(const std::filesystem::path& path, std::string_view bytes) {
    // FILE_APPEND_DATA without FILE_WRITE_DATA is Windows' O_APPEND: every write goes to the
    // end of the file as it is then. Shared for deletion too, so that another process can
    // rename the file aside while this one appends.
    FileHandle file = file_handle(open_file(path, FILE_APPEND_DATA, kShareAll, OPEN_ALWAYS));
    if (!file.ok()) {
        return fail();
    }
    TESSOVAR_TRY(write_all(handle_of(file), bytes));
    return file.close();
}

Status write_new_private_file(const std::filesystem::path& path, std::string_view bytes) {
    // A protected access list that grants the file's owner alone everything: nothing inherited
    // from the folder lets anyone else read the secret.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)", SDDL_REVISION_1,
                                                                &descriptor, nullptr)) {
        return fail();
    }
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    HANDLE handle = open_file(path, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, &security);
    DWORD error = ::GetLastError();
    ::LocalFree(descriptor);
    ::SetLastError(error);
    return fill_synced(file_handle(handle), bytes);
}

Status sync_file(const std::filesystem::path& path) {
    FileHandle file = file_handle(open_file(path, GENERIC_WRITE, kShareAll, OPEN_EXISTING));
    if (!file.ok()) {
        if (::GetLastError() != ERROR_ACCESS_DENIED) {
            return fail();
        }
        // Windows flushes only through a handle that may write. A file that cannot be opened
        // so (sealed read-only) was last written through another handle, which flushed it.
        FileHandle reader = file_handle(open_file(path, GENERIC_READ, kShareAll, OPEN_EXISTING));
        if (!reader.ok()) {
            return fail();
        }
        return reader.close();
    }
    if (!::FlushFileBuffers(handle_of(file))) {
        return fail();
    }
    return file.close();
}

Status sync_folder(const std::filesystem::path& folder) {
    // Renames here are made with MOVEFILE_WRITE_THROUGH and creations are logged by NTFS: a
    // folder's entries need no flush of their own. The folder must still be there.
    FileHandle handle = file_handle(
        open_file(folder, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    if (!handle.ok()) {
        return fail();
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle_of(handle), &info)) {
        return fail();
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return std::unexpected(std::make_error_code(std::errc::not_a_directory));
    }
    return handle.close();
}

Status copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::wstring source = api_path(from);
    std::wstring target = api_path(to);
    bool copied = ::CopyFileW(source.c_str(), target.c_str(), FALSE);
    if (!copied && ::GetLastError() == ERROR_ACCESS_DENIED && clear_read_only(target)) {
        copied = ::CopyFileW(source.c_str(), target.c_str(), FALSE);
    }
    if (!copied) {
        return fail();
    }
    // The read-only attribute goes along, like the POSIX mode (CopyFileW does not always take
    // it: Wine's does not).
    DWORD attributes = ::GetFileAttributesW(source.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return make_read_only(to, false);
    }
    return {};
}

Status copy_new_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    FileHandle in = file_handle(open_file(from, GENERIC_READ, kShareAll, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
    if (!in.ok()) {
        return fail();
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle_of(in), &info)) {
        return fail();
    }
    // CREATE_NEW refuses any existing entry of that name, a link included.
    FileHandle out =
        file_handle(open_file(to, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW));
    if (!out.ok()) {
        return fail();
    }
    TESSOVAR_TRY(copy_by_reading(handle_of(in), handle_of(out)));
    if (!::FlushFileBuffers(handle_of(out))) {
        return fail();
    }
    TESSOVAR_TRY(out.close());
    // The read-only attribute goes on last: the copy had to be written first.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return make_read_only(to, false);
    }
    return {};
}

Status make_read_only(const std::filesystem::path& path, bool) {
    std::wstring name = api_path(path);
    DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return fail();
    }
    if (!::SetFileAttributesW(name.c_str(), attributes | FILE_ATTRIBUTE_READONLY)) {
        return fail();
    }
    return {};
}

Status make_executable(const std::filesystem::path& path) {
    // No execute bit: only the file's presence is checked, as chmod would.
    if (::GetFileAttributesW(api_path(path).c_str()) == INVALID_FILE_ATTRIBUTES) {
        return fail();
    }
    return {};
}

std::string error_text(std::error_code code) {
    return code.message();
}

std::string path_text(const std::filesystem::path& path) {
    std::filesystem::path shown = path;
    shown.make_preferred();
    return win32::narrow(shown.native());
}

std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(win32::widen(text));
}

std::string utf8_text(const std::filesystem::path& path) {
    return win32::narrow(path.native());
}

}  // namespace tessovar::platform
