#include "library/library.hpp"

#include "library/json_io.hpp"
#include "library/library_lock.hpp"
#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "platform/try.hpp"

namespace tessovar::library {

namespace fs = std::filesystem;

std::expected<Library, LibraryError> Library::open(const fs::path& root) {
    auto library = at(root);
    if (!library) {
        return library;
    }
    std::error_code error;
    for (const char* name : {"objects", "versions", "runtime", "backups", "staging"}) {
        fs::path folder = library->root / name;
        fs::create_directories(folder, error);
        TESSOVAR_TRY(io_at(folder, error));
    }
    // The writers' lock file belongs to the layout: made with it, so that the first writer adds
    // nothing to the folder. Where nothing can be written, writers go without (see
    // lock_library), so a failure here changes nothing.
    (void)platform::FileLock::try_take(library_lock_path(library->root));
    return library;
}

std::expected<Library, LibraryError> Library::at(const fs::path& given) {
    if (given.empty()) {
        return std::unexpected(
            LibraryError::io({}, std::make_error_code(std::errc::no_such_file_or_directory)));
    }
    std::error_code error;
    fs::path root = fs::absolute(given, error);
    TESSOVAR_TRY(io_at(given, error));
    Library library{root, std::nullopt};
    if (auto roaming = platform::roaming_data_dir()) {
        library.saves = *roaming / "Tessovar" / "saves";
    }
    return library;
}

fs::path version_file(const fs::path& root, std::string_view id) {
    return root / "versions" / platform::utf8_path(std::string(id) + ".json");
}

std::expected<State, LibraryError> load_state(const fs::path& root) {
    fs::path path = root / "launcher.json";
    std::error_code error;
    if (auto status = fs::status(path, error); error || !fs::exists(status)) {
        return State{};
    }
    return read_json<State>(path);
}

std::expected<void, LibraryError> save_state(const fs::path& root, const State& state) {
    return write_json(root / "launcher.json", state);
}

}  // namespace tessovar::library
