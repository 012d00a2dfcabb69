#pragma once

#include <filesystem>
#include <string>

// The one error of the settings, installation and status operations; each renders as one
// Russian line that the screen and the tool show unchanged.
namespace tessovar::core {

struct CoreError {
    enum class Kind {
        // launcher.cfg: a file the settings could not use.
        SettingsFallback,  // "{path}: {detail}. Беру вшитые настройки"
        SettingsFile,      // "{path}: {detail}"
        SettingsBroken,  // "{path}: файл с ошибкой, правка не записана"
        // A typed update-server address that breaks a rule (`subject`: the example host, or
        // the server address a pasted link starts with).
        AddressTooLong,
        AddressHasSpaces,
        AddressNoScheme,
        AddressNoHost,
        AddressPlainHttp,
        AddressLinkWithServer,
        AddressLinkToFile,
        // Installing the launcher and starting an installed one (`detail`: the system's text).
        InstallFolder,  // "не создать {path}: {detail}"
        InstallCopy,    // "не скопировать лаунчер: {detail}"
        InstallPlace,  // "не поставить лаунчер (возможно, он уже запущен из {path}): {detail}"
        ShortcutsNotRun,     // "не запустить PowerShell для ярлыков: {detail}"
        ShortcutsNotMade,    // "ярлыки не созданы: {detail}"
        LauncherNotStarted,  // "не запустить {path}: {detail}"
        // The friends' server (`subject`: the address as typed, trimmed).
        ServerNotResolved,  // "адрес «{subject}»: {detail}"
        ServerNoIpv4,       // "адрес «{subject}» не найден"
        ServerSocket,       // "сокет: {detail}"
        ServerSend,         // "отправка: {detail}"
        ServerSilent,       // "{subject} не отвечает"
    };

    Kind kind;
    // The file or folder the message names, when it names one.
    std::filesystem::path path;
    // The text the message quotes: an address, a host.
    std::string subject;
    // The reason in other words: the system's error text, the JSON reader's message.
    std::string detail;

    static CoreError at(Kind kind, std::filesystem::path path, std::string detail = {});
    static CoreError about(Kind kind, std::string subject, std::string detail = {});
    static CoreError rule(Kind kind);

    std::string message() const;

    bool operator==(const CoreError&) const = default;
};

}  // namespace tessovar::core
