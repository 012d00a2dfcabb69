/*
 * Builds each kind of UpdateError from the data that kind carries and renders any of them as one
 * Russian line. The factories fill only the fields their kind uses and leave the rest at their
 * defaults. `from_http` and `write_failure` choose the kind from what they are given: a status or
 * a transport fault, a full disk or another write fault. `message` switches on the kind and
 * formats those fields, printing paths through `platform::path_text`.
 */
#include "update/error.hpp"

#include <fmt/format.h>

#include "platform/files.hpp"
#include "update/http.hpp"

namespace tessovar::update {

UpdateError UpdateError::library_failure(library::LibraryError error) {
    return {.kind = Kind::LibraryFailure, .library = std::move(error)};
}

// The code is turned into its text here, so the error keeps only the system's words; two Io errors
// compare equal when path and text match.
UpdateError UpdateError::io(std::filesystem::path path, std::error_code code) {
    return {.kind = Kind::Io, .path = std::move(path), .detail = platform::error_text(code)};
}

UpdateError UpdateError::connect(std::string address, std::string message) {
    return {.kind = Kind::Connect, .address = std::move(address), .detail = std::move(message)};
}

UpdateError UpdateError::http_status(std::string address, std::uint16_t status) {
    return {.kind = Kind::HttpStatus, .address = std::move(address), .status = status};
}

UpdateError UpdateError::too_large(std::string address) {
    return {.kind = Kind::TooLarge, .address = std::move(address)};
}

// Only a Status failure keeps its number, as HttpStatus; Transport and Stopped both become
// Connect, carrying the client's message as the detail.
UpdateError UpdateError::from_http(std::string address, const HttpFailure& failure) {
    if (failure.kind == HttpFailure::Kind::Status) {
        return http_status(std::move(address), failure.status);
    }
    return connect(std::move(address), failure.message);
}

UpdateError UpdateError::no_keys() {
    return {.kind = Kind::NoKeys};
}

// The source goes into `detail`, which for this kind means where the keys came from; the line
// number is passed through as the caller counted it.
UpdateError UpdateError::bad_key(std::string source, std::size_t line, KeyFault fault) {
    return {.kind = Kind::BadKey, .detail = std::move(source), .line = line, .key_fault = fault};
}

UpdateError UpdateError::bad_signature() {
    return {.kind = Kind::BadSignature};
}

UpdateError UpdateError::bad_manifest(std::string message) {
    return {.kind = Kind::BadManifest, .detail = std::move(message)};
}

UpdateError UpdateError::corrupt(std::filesystem::path file, std::string message) {
    return {.kind = Kind::Corrupt, .path = std::move(file), .detail = std::move(message)};
}

// Both amounts stay in bytes; converting them to mebibytes is left to `message`.
UpdateError UpdateError::no_space(std::filesystem::path folder, std::uint64_t needed,
                                  std::uint64_t available) {
    return {
        .kind = Kind::NoSpace, .path = std::move(folder), .needed = needed, .available = available};
}

UpdateError UpdateError::disk_full(std::filesystem::path folder) {
    return {.kind = Kind::DiskFull, .path = std::move(folder)};
}

// When `platform::is_disk_full` accepts the code, only the folder is named and the file is
// dropped; any other code names the file itself.
UpdateError UpdateError::write_failure(const std::filesystem::path& folder,
                                       const std::filesystem::path& file, std::error_code code) {
    if (platform::is_disk_full(code)) {
        return disk_full(folder);
    }
    return io(file, code);
}

namespace {

constexpr std::uint64_t kMebibyte = 1024 * 1024;

// A rejected key line is never quoted: it may be a secret key given in the public one's place.
std::string key_message(std::string_view source, std::size_t line, UpdateError::KeyFault fault) {
    // An empty source stands for the keys built into the launcher, so the message names those in a
    // fixed phrase instead.
    std::string_view where = source.empty() ? std::string_view("вшитые ключи выпусков") : source;
    switch (fault) {
        case UpdateError::KeyFault::NotHex:
            return fmt::format("{}, строка {}: ключ не из 64 шестнадцатеричных знаков", where,
                               line);
        case UpdateError::KeyFault::NotCurvePoint:
            return fmt::format(
                "{}, строка {}: 64 шестнадцатеричных знака, но это не открытый ключ Ed25519 (не "
                "точка кривой)",
                where, line);
        // This message gives only the source and no line number, although the error still carries
        // one.
        case UpdateError::KeyFault::SecretHalf:
            return fmt::format(
                "{}: это секретная половина ключа выпусков, а нужны открытые ключи (строки, "
                "которые печатает keygen)",
                where);
    }
    // Reached only for a value outside the three faults; it yields an empty line.
    return {};
}

}  // namespace

std::string UpdateError::message() const {
    switch (kind) {
        case Kind::LibraryFailure:
            // A LibraryFailure built without a library error renders as an empty line.
            return library ? library->message() : std::string();
        case Kind::Io:
            return fmt::format("{}: {}", platform::path_text(path), detail);
        case Kind::Connect:
            return fmt::format("нет связи с {}: {}", address, detail);
        case Kind::HttpStatus:
            return fmt::format("{}: сервер ответил {}", address, status);
        case Kind::TooLarge:
            return fmt::format("{}: ответ больше положенного", address);
        case Kind::NoKeys:
            return "в лаунчере нет ключа для проверки подписи";
        case Kind::BadKey:
            return key_message(detail, line, key_fault);
        case Kind::BadSignature:
            return "подпись манифеста не сходится: обновление отвергнуто";
        case Kind::BadManifest:
            return fmt::format("манифест не годится: {}", detail);
        case Kind::Corrupt:
            return fmt::format("файл {} испорчен: {}", platform::path_text(path), detail);
        // Worked example: needed 1 048 577 and available 1 048 575 print as 2 MB needed and 0 MB
        // free, because `needed` is rounded up and `available` is rounded down.
        case Kind::NoSpace:
            // Rounded so that what is needed never looks as if it fitted.
            return fmt::format("в {} не хватает места: нужно {} МБ, свободно {} МБ",
                               platform::path_text(path), (needed + kMebibyte - 1) / kMebibyte,
                               available / kMebibyte);
        case Kind::DiskFull:
            return fmt::format("в {} кончилось место на диске", platform::path_text(path));
    }
    // Reached only for a kind outside the enumeration.
    return {};
}

}  // namespace tessovar::update
