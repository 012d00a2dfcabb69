// Helpers shared by the Windows implementation files.
#include "platform/win32_support.hpp"

#include <winsock2.h>

namespace tessovar::platform::win32 {
namespace {

// Paths at least this long get the "\\?\" form: the classic limit is MAX_PATH (260) with room
// for a file name of 8.3 and its folder's terminator, which CreateDirectoryW already counts.
constexpr std::size_t kClassicPathLimit = MAX_PATH - 12;

// Win32Category gives Win32 and Winsock error numbers their system text and maps the common ones
// to std::errc conditions, so callers can compare codes from it against std::errc.
class Win32Category : public std::error_category {
public:
    const char* name() const noexcept override { return "win32"; }

    // FormatMessageW allocates the buffer itself and stores its address in `text`, which is why
    // the pointer's address is passed through the cast and the buffer is released with LocalFree.
    std::string message(int code) const override {
        wchar_t* text = nullptr;
        // Language 0: the user's own language, then the system's, then English.
        DWORD length = ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        // With no system text for the number, the message falls back to the plain number, for
        // example "Windows error 1234".
        if (length == 0 || text == nullptr) {
            return "Windows error " + std::to_string(static_cast<DWORD>(code));
        }
        // `length` counts the characters written, so the view covers the message without its
        // terminator.
        std::wstring_view view(text, length);
        // System messages end with a line break (and often a full stop before it); the message
        // goes inside a sentence of ours.
        while (!view.empty() && (view.back() == L'\n' || view.back() == L'\r' ||
                                 view.back() == L' ' || view.back() == L'.')) {
            view.remove_suffix(1);
        }
        // The view points into the system's buffer, so it is converted to UTF-8 before LocalFree
        // releases that buffer.
        std::string out = narrow(view);
        ::LocalFree(text);
        return out;
    }

    // Numbers listed here compare equal to the matching std::errc; any other number yields a
    // condition in this same category, which equals only that same number.
    std::error_condition default_error_condition(int code) const noexcept override {
        using std::errc;
        switch (static_cast<DWORD>(code)) {
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
            case ERROR_INVALID_DRIVE:
            case ERROR_BAD_NETPATH:
            case ERROR_BAD_NET_NAME:
            case ERROR_MOD_NOT_FOUND:
                return errc::no_such_file_or_directory;
            case ERROR_ACCESS_DENIED:
            case ERROR_SHARING_VIOLATION:
            case ERROR_LOCK_VIOLATION:
            case ERROR_CANNOT_MAKE:
            case ERROR_NETWORK_ACCESS_DENIED:
            case ERROR_PRIVILEGE_NOT_HELD:
                return errc::permission_denied;
            case ERROR_WRITE_PROTECT:
                return errc::read_only_file_system;
            case ERROR_FILE_EXISTS:
            case ERROR_ALREADY_EXISTS:
                return errc::file_exists;
            case ERROR_DIR_NOT_EMPTY:
                return errc::directory_not_empty;
            case ERROR_DIRECTORY:
                return errc::not_a_directory;
            case ERROR_DISK_FULL:
            case ERROR_HANDLE_DISK_FULL:
                return errc::no_space_on_device;
            case ERROR_NOT_SAME_DEVICE:
                return errc::cross_device_link;
            case ERROR_NOT_SUPPORTED:
            case ERROR_CALL_NOT_IMPLEMENTED:
            case ERROR_INVALID_FUNCTION:
                return errc::not_supported;
            case ERROR_INVALID_NAME:
            case ERROR_BAD_PATHNAME:
            case ERROR_INVALID_PARAMETER:
                return errc::invalid_argument;
            case ERROR_FILENAME_EXCED_RANGE:
                return errc::filename_too_long;
            case ERROR_NOT_ENOUGH_MEMORY:
            case ERROR_OUTOFMEMORY:
                return errc::not_enough_memory;
            case ERROR_TOO_MANY_LINKS:
                return errc::too_many_links;
            case ERROR_BROKEN_PIPE:
            case ERROR_NO_DATA:
                return errc::broken_pipe;
            case ERROR_BAD_EXE_FORMAT:
                return errc::executable_format_error;
            // Winsock numbers from WSAGetLastError go through this category as well, so their
            // portable conditions are mapped alongside the Win32 ones.
            case WSAETIMEDOUT:
                return errc::timed_out;
            case WSAEWOULDBLOCK:
                return errc::operation_would_block;
            case WSAEINTR:
                return errc::interrupted;
            case WSAECONNRESET:
                return errc::connection_reset;
            case WSAECONNREFUSED:
                return errc::connection_refused;
            case WSAEADDRINUSE:
                return errc::address_in_use;
            case WSAEMSGSIZE:
                return errc::message_size;
            default:
                return {code, *this};
        }
    }
};

}  // namespace

// A single function-local instance is created once and reused, and std::error_category compares by
// address, so each call must return this same object.
const std::error_category& error_category() {
    static const Win32Category category;
    return category;
}

// The conversion runs twice: first with no buffer to learn the UTF-16 length, then to fill a
// string of exactly that length; if the sizing call returns 0, the result is an empty string.
std::wstring widen(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    int size =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// This mirrors widen: one call sizes the UTF-8 output and a second fills it.
std::string narrow(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                     nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                          nullptr, nullptr);
    return out;
}

std::wstring api_path(const std::filesystem::path& path) {
    const std::wstring& native = path.native();
    // A path already in the "\\?\" form is returned unchanged.
    if (native.starts_with(LR"(\\?\)")) {
        return native;
    }
    // GetFullPathNameW makes the path absolute against the current folder, turns "/" into "\"
    // and folds "." and "..": the "\\?\" form takes the path literally and needs all three.
    DWORD size = ::GetFullPathNameW(native.c_str(), 0, nullptr, nullptr);
    // If the sizing call fails, the caller gets the native path as given.
    if (size == 0) {
        return native;
    }
    std::wstring full(size, L'\0');
    // The sizing call counts the terminator and the filling call does not, so for "C:\a" the
    // buffer holds 5 and the resize trims it to 4.
    size = ::GetFullPathNameW(native.c_str(), size, full.data(), nullptr);
    full.resize(size);
    // kClassicPathLimit is MAX_PATH - 12, which is 248: a 247-character full path is returned
    // bare, and one of 248 or more gets a prefix.
    if (full.size() < kClassicPathLimit) {
        return full;
    }
    // A network path needs the UNC form, so "\\server\share\x" becomes "\\?\UNC\server\share\x".
    if (full.starts_with(LR"(\\)")) {
        return LR"(\\?\UNC\)" + full.substr(2);
    }
    return LR"(\\?\)" + full;
}

}  // namespace tessovar::platform::win32
