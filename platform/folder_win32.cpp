// Windows folders walked by handle. Each folder is held open (backup semantics) and its entries
// are reached by its final path as the system reports it for that handle, so a folder renamed
// while a walk runs is still the one walked; links met on the way are never followed.
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/folder.hpp"
#include "platform/try.hpp"
#include "platform/win32_support.hpp"

#include <winioctl.h>

namespace tessovar::platform {
namespace {

using win32::fail;
using win32::fail_with;
using win32::file_handle;
using win32::handle_of;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The reparse data of a symbolic link or a junction (the driver kit's REPARSE_DATA_BUFFER).
struct LinkData {
    DWORD tag;
    WORD data_length;
    WORD reserved;
    WORD substitute_offset;
    WORD substitute_length;
    WORD print_offset;
    WORD print_length;
};

constexpr DWORD kRelativeLink = 1;  // SYMLINK_FLAG_RELATIVE

bool is_link_tag(DWORD tag) {
    return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

std::expected<std::wstring, std::error_code> final_path(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD size =
            ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (size == 0 && ::GetLastError() == ERROR_MORE_DATA && path.size() < 32768) {
            // Some implementations (Wine's) only say the room was too small.
            path.assign(32768, L'\0');
            continue;
        }
        if (size == 0) {
            return fail();
        }
        if (size < path.size()) {
            path.resize(size);
            return path;
        }
        path.assign(size, L'\0');
    }
}

std::expected<std::wstring, std::error_code> child_path(const FileHandle& folder,
                                                        const std::filesystem::path& opened,
                                                        const std::string& name) {
    auto path = final_path(handle_of(folder));
    if (!path && !opened.empty()) {
        // Wine cannot name a handle past the classic length limit: the name it was opened by
        // stands in.
        path = opened.native();
    }
    if (!path) {
        return std::unexpected(path.error());
    }
    if (!path->ends_with(L'\\')) {
        *path += L'\\';
    }
    return *path + win32::widen(name);
}

// Opens a folder entry itself: a link is opened as the link, never as what it names.
HANDLE open_entry(const std::wstring& path, DWORD access) {
    return ::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// A folder handle that may list and set times; read-only media give one that only lists.
HANDLE open_folder_handle(const std::wstring& path, DWORD flags) {
    HANDLE handle = ::CreateFileW(
        path.c_str(),
        FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE, kShareAll,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
        handle = ::CreateFileW(path.c_str(),
                               FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    }
    return handle;
}

EntryKind kind_of(DWORD attributes, DWORD tag) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && is_link_tag(tag)) {
        return EntryKind::Link;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EntryKind::Folder;
    }
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        return EntryKind::Other;
    }
    return EntryKind::File;
}

// The reparse tag of an open entry; 0 for an entry that is no reparse point.
DWORD reparse_tag(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) {
        return 0;
    }
    return (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? info.ReparseTag : 0;
}

std::unexpected<CopyFailure> source_failed() {
    return std::unexpected(CopyFailure{win32::last_error(), true});
}

std::unexpected<CopyFailure> copy_failed() {
    return std::unexpected(CopyFailure{win32::last_error(), false});
}

}  // namespace

std::expected<Folder, std::error_code> Folder::open(const std::filesystem::path& path) {
    FileHandle handle = file_handle(open_folder_handle(win32::api_path(path), 0));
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
    return Folder(std::move(handle), win32::api_path(path));
}

std::expected<Folder, std::error_code> Folder::create(const std::filesystem::path& path) {
    std::wstring name = win32::api_path(path);
    if (!::CreateDirectoryW(name.c_str(), nullptr)) {
        return fail();
    }
    FileHandle handle = file_handle(open_folder_handle(name, FILE_FLAG_OPEN_REPARSE_POINT));
    if (!handle.ok()) {
        return fail();
    }
    return Folder(std::move(handle), name);
}

std::expected<std::vector<FolderEntry>, std::error_code> Folder::entries() const {
    TESSOVAR_TRY_ASSIGN(auto pattern, child_path(handle_, path_, "*"));
    WIN32_FIND_DATAW data{};
    HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return fail();
    }
    std::vector<FolderEntry> found;
    DWORD error = ERROR_SUCCESS;
    do {
        std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        found.push_back({win32::narrow(name), kind_of(data.dwFileAttributes, data.dwReserved0)});
    } while (::FindNextFileW(search, &data));
    error = ::GetLastError();
    ::FindClose(search);
    if (error != ERROR_NO_MORE_FILES) {
        return fail_with(error);
    }
    std::sort(found.begin(), found.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return found;
}

std::expected<Folder, std::error_code> Folder::open_folder(const std::string& name) const {
    TESSOVAR_TRY_ASSIGN(auto path, child_path(handle_, path_, name));
    FileHandle handle = file_handle(open_folder_handle(path, FILE_FLAG_OPEN_REPARSE_POINT));
    if (!handle.ok()) {
        return fail();
    }
    if (is_link_tag(reparse_tag(handle_of(handle)))) {
        return std::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle_of(handle), &info)) {
        return fail();
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return std::unexpected(std::make_error_code(std::errc::not_a_directory));
    }
    return Folder(std::move(handle), path);
}

std::expected<Folder, std::error_code> Folder::create_folder(const std::string& name) const {
    TESSOVAR_TRY_ASSIGN(auto path, child_path(handle_, path_, name));
    if (!::CreateDirectoryW(path.c_str(), nullptr)) {
        return fail();
    }
    return open_folder(name);
}

std::expected<std::string, std::error_code> Folder::read_link(const std::string& name) const {
    TESSOVAR_TRY_ASSIGN(auto path, child_path(handle_, path_, name));
    FileHandle link = file_handle(open_entry(path, FILE_READ_ATTRIBUTES));
    if (!link.ok()) {
        return fail();
    }
    std::array<char, MAXIMUM_REPARSE_DATA_BUFFER_SIZE> buffer{};
    DWORD size = 0;
    if (!::DeviceIoControl(handle_of(link), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                           static_cast<DWORD>(buffer.size()), &size, nullptr)) {
        return fail();
    }
    LinkData head{};
    std::memcpy(&head, buffer.data(), sizeof head);
    // A symbolic link has a flags word before its names; a junction has none.
    std::size_t names = sizeof head;
    if (head.tag == IO_REPARSE_TAG_SYMLINK) {
        names += sizeof(ULONG);
    } else if (head.tag != IO_REPARSE_TAG_MOUNT_POINT) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    // The printable name is what the link's maker wrote; the substitute one is the system's.
    WORD offset = head.print_length != 0 ? head.print_offset : head.substitute_offset;
    WORD length = head.print_length != 0 ? head.print_length : head.substitute_length;
    if (names + offset + length > size) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    std::wstring target(length / sizeof(wchar_t), L'\0');
    std::memcpy(target.data(), buffer.data() + names + offset, length);
    return win32::narrow(target);
}

Status Folder::create_link(const std::string& name, const std::string& target) const {
    TESSOVAR_TRY_ASSIGN(auto path, child_path(handle_, path_, name));
    std::wstring wide_target = win32::widen(target);
    // Windows links say whether they name a folder; what the text names decides, relative to
    // this folder unless it is absolute.
    std::filesystem::path named(wide_target);
    if (named.is_relative()) {
        auto base = child_path(handle_, path_, "");
        if (base) {
            named = std::filesystem::path(*base) / named;
        }
    }
    DWORD attributes = ::GetFileAttributesW(named.c_str());
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    }
    if (!::CreateSymbolicLinkW(path.c_str(), wide_target.c_str(), flags)) {
        return fail();
    }
    return {};
}

Status Folder::take_times_of(const Folder& other) const {
    FILETIME accessed{};
    FILETIME written{};
    if (!::GetFileTime(handle_of(other.handle_), nullptr, &accessed, &written)) {
        return fail();
    }
    if (!::SetFileTime(handle_of(handle_), nullptr, &accessed, &written)) {
        return fail();
    }
    return {};
}

Status Folder::sync_file_system() const {
    // Every copied file was flushed as it was closed (copy_regular_file): nothing is left.
    return {};
}

std::expected<EntryKind, CopyFailure> copy_regular_file(const Folder& from, const std::string& name,
                                                        const Folder& to) {
    auto source = child_path(from.handle_, from.path_, name);
    if (!source) {
        return std::unexpected(CopyFailure{source.error(), true});
    }
    FileHandle in = file_handle(open_entry(*source, GENERIC_READ | FILE_READ_ATTRIBUTES));
    if (!in.ok()) {
        return source_failed();
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle_of(in), &info)) {
        return source_failed();
    }
    EntryKind kind = kind_of(info.dwFileAttributes, reparse_tag(handle_of(in)));
    if (kind != EntryKind::File || ::GetFileType(handle_of(in)) != FILE_TYPE_DISK) {
        return kind == EntryKind::File ? EntryKind::Other : kind;
    }
    auto target = child_path(to.handle_, to.path_, name);
    if (!target) {
        return std::unexpected(CopyFailure{target.error(), false});
    }
    // CREATE_NEW refuses any existing entry, a link included. The read-only attribute is given
    // at the end: the copy has to be written first.
    FileHandle out = file_handle(::CreateFileW(
        target->c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_DELETE,
        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.ok()) {
        return copy_failed();
    }
    std::array<char, 65536> buffer;
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(handle_of(in), buffer.data(), static_cast<DWORD>(buffer.size()), &n,
                        nullptr)) {
            return source_failed();
        }
        if (n == 0) {
            break;
        }
        DWORD written = 0;
        for (DWORD at = 0; at < n; at += written) {
            if (!::WriteFile(handle_of(out), buffer.data() + at, n - at, &written, nullptr)) {
                return copy_failed();
            }
        }
    }
    if (!::SetFileTime(handle_of(out), nullptr, &info.ftLastAccessTime, &info.ftLastWriteTime)) {
        return copy_failed();
    }
    // Windows has no flush of a whole tree: each copy is flushed before it is closed.
    if (!::FlushFileBuffers(handle_of(out))) {
        return copy_failed();
    }
    if (auto closed = out.close(); !closed) {
        return std::unexpected(CopyFailure{closed.error(), false});
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        !::SetFileAttributesW(target->c_str(), FILE_ATTRIBUTE_READONLY)) {
        return copy_failed();
    }
    return EntryKind::File;
}

}  // namespace tessovar::platform
