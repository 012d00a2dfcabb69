// Version records (versions/ID.json) and the launcher state (launcher.json), as the library
// reads them from disk. Any bytes give a record or an error; a record that was read must be
// written back in the record layout and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/require.hpp"
#include "library/checks.hpp"
#include "library/error.hpp"
#include "library/json_io.hpp"

namespace tessovar::library {
namespace {

template <class T>
void round_trip(const T& record, std::string_view what) {
    auto text = encode_record(record);
    fuzz::require(text.has_value(), what);
    auto again = decode_record<T>(*text);
    fuzz::require(again && *again == record, what);
}

}  // namespace
}  // namespace tessovar::library

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessovar::library;
    std::string_view text(reinterpret_cast<const char*>(data), size);

    auto version = decode_record<Version>(text);
    if (version) {
        round_trip(*version, "a version record does not survive being written and read back");
        // What listing and installation do with a record next.
        (void)check_version(*version, "versions/fuzz.json").has_value();
        (void)run_path(version->run);
        for (const FileRef& entry : version->files) {
            (void)entry_path(entry);
        }
    } else {
        (void)LibraryError::json("versions/fuzz.json", version.error()).message();
    }

    auto state = decode_record<State>(text);
    if (state) {
        round_trip(*state, "a launcher state does not survive being written and read back");
    } else {
        (void)LibraryError::json("launcher.json", state.error()).message();
    }
    return 0;
}
