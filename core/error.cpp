/*
 * Builds CoreError values through three factories, each filling only the fields its kinds use, and
 * message renders each kind as one Russian line, quoting the path, subject or detail where that
 * kind's text has a place for it.
 */
#include "core/error.hpp"

#include <fmt/format.h>

#include "platform/files.hpp"

namespace tessovar::core {

// For the file, install and launcher kinds, where the path is quoted and subject stays empty.
CoreError CoreError::at(Kind kind, std::filesystem::path path, std::string detail) {
    return {kind, std::move(path), {}, std::move(detail)};
}

// For the address and server kinds, where the message quotes text rather than a path.
CoreError CoreError::about(Kind kind, std::string subject, std::string detail) {
    return {kind, {}, std::move(subject), std::move(detail)};
}

// For an address rule whose wording is fixed, so path, subject and detail all stay empty.
CoreError CoreError::rule(Kind kind) {
    return {kind, {}, {}, {}};
}

std::string CoreError::message() const {
    // Rendered once for every kind, and kinds that name no path ignore it.
    const std::string where = platform::path_text(path);
    switch (kind) {
        case Kind::SettingsFallback:
            return fmt::format("{}: {}. Беру вшитые настройки", where, detail);
        case Kind::SettingsFile:
            return fmt::format("{}: {}", where, detail);
        case Kind::SettingsBroken:
            return fmt::format("{}: файл с ошибкой, правка не записана", where);
        case Kind::AddressTooLong:
            return "Слишком длинный адрес";
        case Kind::AddressHasSpaces:
            return "В адресе не должно быть пробелов";
        case Kind::AddressNoScheme:
            return "Адрес начинается с https://";
        case Kind::AddressNoHost:
            // The subject here is the example host, which validate_feed_address and
            // refuse_credentials fill with kBuiltinFeedHost.
            return fmt::format("После https:// нужен адрес сервера, например {}", subject);
        case Kind::AddressPlainHttp:
            return "Нужен адрес с https:// — без шифрования обновления можно перехватить";
        case Kind::AddressLinkWithServer:
            // The subject is the pasted link up to the product folder, that is, the server address
            // the player should have typed.
            return fmt::format("Это ссылка на файл, а нужен адрес сервера: {}", subject);
        case Kind::AddressLinkToFile:
            return fmt::format("Это ссылка на файл, а нужен адрес сервера, например {}", subject);
        case Kind::InstallFolder:
            return fmt::format("не создать {}: {}", where, detail);
        case Kind::InstallCopy:
            return fmt::format("не скопировать лаунчер: {}", detail);
        case Kind::InstallPlace:
            return fmt::format("не поставить лаунчер (возможно, он уже запущен из {}): {}", where,
                               detail);
        case Kind::ShortcutsNotRun:
            return fmt::format("не запустить PowerShell для ярлыков: {}", detail);
        case Kind::ShortcutsNotMade:
            return fmt::format("ярлыки не созданы: {}", detail);
        case Kind::LauncherNotStarted:
            return fmt::format("не запустить {}: {}", where, detail);
        case Kind::ServerNotResolved:
            // The subject is the address as typed, and the detail is the resolver's reason.
            return fmt::format("адрес «{}»: {}", subject, detail);
        case Kind::ServerNoIpv4:
            return fmt::format("адрес «{}» не найден", subject);
        case Kind::ServerSocket:
            return fmt::format("сокет: {}", detail);
        case Kind::ServerSend:
            return fmt::format("отправка: {}", detail);
        case Kind::ServerSilent:
            return fmt::format("{} не отвечает", subject);
    }
    // Reached only for a value outside the enumerators, such as an integer cast to Kind, and then
    // the detail stands alone.
    return detail;
}

}  // namespace tessovar::core
