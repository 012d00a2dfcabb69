/*
 * Builds the library's errors and renders each one as a single Russian line. Each factory sets the
 * kind and whichever of path and detail its message uses. message() then picks the wording by kind
 * and puts the path first wherever there is one.
 */
#include "library/error.hpp"

#include <fmt/format.h>

#include "platform/files.hpp"

namespace tessovar::library {

using platform::path_text;

LibraryError LibraryError::io(std::filesystem::path path, std::error_code code) {
    // The error code becomes its text here, so detail holds words rather than a code, and two io
    // errors compare equal when their paths and texts match.
    return {Kind::Io, std::move(path), platform::error_text(code)};
}

LibraryError LibraryError::json(std::filesystem::path path, std::string message) {
    return {Kind::Json, std::move(path), std::move(message)};
}

LibraryError LibraryError::bad_name(std::filesystem::path file, std::string name) {
    return {Kind::BadName, std::move(file), std::move(name)};
}

LibraryError LibraryError::run_outside(std::filesystem::path file, std::string run) {
    return {Kind::RunOutside, std::move(file), std::move(run)};
}

LibraryError LibraryError::missing_game(std::filesystem::path game) {
    // No detail is set: the message names only the game file's path.
    return {Kind::MissingGame, std::move(game), {}};
}

LibraryError LibraryError::bad_file(std::filesystem::path file, std::string entry_path) {
    return {Kind::BadFile, std::move(file), std::move(entry_path)};
}

LibraryError LibraryError::missing_object(std::string sha256) {
    // No path is set: the message names the object by its hash alone.
    return {Kind::MissingObject, {}, std::move(sha256)};
}

LibraryError LibraryError::misnamed(std::filesystem::path file, std::string id) {
    return {Kind::Misnamed, std::move(file), std::move(id)};
}

std::string LibraryError::message() const {
    switch (kind) {
        case Kind::Io:
            // Io's line is just the path and the system's text, with no words of its own.
            return fmt::format("{}: {}", path_text(path), detail);
        case Kind::Json:
            return fmt::format("{}: испорчен JSON ({})", path_text(path), detail);
        case Kind::BadName:
            return fmt::format("{}: недопустимое имя версии «{}»", path_text(path), detail);
        case Kind::RunOutside:
            return fmt::format("{}: путь запуска {} вне папки версии", path_text(path), detail);
        case Kind::MissingGame:
            return fmt::format("нет файла игры {}", path_text(path));
        case Kind::BadFile:
            return fmt::format("{}: недопустимая запись файла «{}»", path_text(path), detail);
        case Kind::MissingObject:
            return fmt::format("в хранилище нет объекта {}", detail);
        case Kind::Misnamed:
            return fmt::format("{}: файл назван не по версии «{}»", path_text(path), detail);
    }
    // Reached only for a value outside the eight kinds, which renders as an empty line.
    return {};
}

}  // namespace tessovar::library
