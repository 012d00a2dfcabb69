/*
 * Gives each stored object its mode from its own first bytes. seal_object reads up to four bytes,
 * asks starts_a_program whether they look like a program, and hands that flag to make_read_only.
 * is_read_only is the matching test on permission bits, true once a sealed object has no write bit
 * left.
 */
#include "library/object_mode.hpp"

#include <array>

#include "platform/files.hpp"
#include "platform/try.hpp"

namespace tessovar::library {

namespace fs = std::filesystem;

bool starts_a_program(std::string_view head) {
    // The literal is split in two because "\x7FELF" would read E and F as more hex digits of the
    // escape.
    return head.starts_with(
               "\x7F"
               "ELF") ||
           head.starts_with("#!");
}

Done seal_object(const fs::path& object) {
    auto file = platform::InputFile::open(object);
    if (!file) {
        return std::unexpected(LibraryError::io(object, file.error()));
    }
    std::array<char, 4> head{};
    std::size_t filled = 0;
    // Reads can return fewer bytes than asked, so this loops until four are in or the file ends. A
    // two-byte file leaves filled at 2 and an empty one at 0, and neither counts as a program.
    while (filled < head.size()) {
        auto n = file->read(head.data() + filled, head.size() - filled);
        if (!n) {
            return std::unexpected(LibraryError::io(object, n.error()));
        }
        if (*n == 0) {
            break;
        }
        filled += *n;
    }
    bool program = starts_a_program({head.data(), filled});
    TESSOVAR_TRY(io_at(object, platform::make_read_only(object, program)));
    return {};
}

bool is_read_only(fs::perms perms) {
    constexpr fs::perms kWrite =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    return (perms & kWrite) == fs::perms::none;
}

}  // namespace tessovar::library
