// tessovar-tool: the maker's and admin's command line.
#include <fmt/format.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "core/maker_tool.hpp"
#include "platform/process.hpp"
#include "tools/tool/commands.hpp"

namespace {

constexpr const char* kOtherCommands =
    "  launch --root LIBRARY --id ID [--json]           запустить версию, копируя миры при нужде\n"
    "  list --root LIBRARY [--json]                     версии от новой к старой, затем ошибки\n"
    "  repair --root LIBRARY [--json]                   проверить хранилище и версии, починить\n"
    "  hash FILE...                                     SHA-256 и размер файлов\n"
    "  keygen --secret FILE                             создать пару ключей выпусков\n"
    "  sign --secret FILE MANIFEST                      подписать манифест (MANIFEST.sig)\n"
    "  verify (--key HEX | --keys FILE) MANIFEST SIG    проверить подпись манифеста\n"
    "  publish --site DIR --secret FILE --build DIR ... разложить статический сайт обновлений\n"
    "  check --feed URL --root LIBRARY [--json]         что предложит проверка обновлений\n"
    "  update --feed URL --root LIBRARY [--exe PATH]    установить то, что предлагает сервер\n"
    "  status ADDRESS [--json]                          спросить сервер друзей о его состоянии\n"
    "  serve-status --port N --name NAME --protocol P   отвечать о состоянии рядом с сервером\n"
    "\n"
    "add, check, update, launch и repair дописывают, что сделали, в журнал launcher.log\n"
    "библиотеки; с --verbose те же строки идут и в поток ошибок.\n"
    "Подробнее о команде: tessovar-tool COMMAND --help\n";

// The add line is the command the launcher's empty library quotes, kept in one place.
std::string usage() {
    std::string_view add = tessovar::core::kAddCommand;
    add.remove_prefix(std::string_view("tessovar-tool ").size());
    return fmt::format(
        "использование: tessovar-tool COMMAND [OPTIONS]\n"
        "\n"
        "команды:\n"
        "  {:<49}добавить собранную игру в библиотеку\n"
        "{}",
        add, kOtherCommands);
}

}  // namespace

int main(int argc, char** argv) {
    // A C program starts in the "C" locale, whose system texts (strerror's, the resolver's)
    // are English. Taking the environment's locale makes them come in the user's language,
    // beside the tool's own Russian. Numbers stay as they were: {fmt} and the JSON writer
    // ignore the locale.
    std::setlocale(LC_ALL, "");
    // UTF-8 words on every system; on Windows read from the UTF-16 command line, so that a
    // folder named in Cyrillic or "日本" arrives whole.
    std::vector<std::string> args = tessovar::platform::command_line_arguments(argc, argv);
    if (!args.empty()) {
        args.erase(args.begin());
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        fmt::print(args.empty() ? stderr : stdout, "{}", usage());
        return args.empty() ? 2 : 0;
    }
    std::string command = args[0];
    std::span<const std::string> rest(args.begin() + 1, args.end());
    using namespace tessovar::tool;
    if (command == "add") {
        return add_command(rest);
    }
    if (command == "check") {
        return check_command(rest);
    }
    if (command == "keygen") {
        return keygen_command(rest);
    }
    if (command == "publish") {
        return publish_command(rest);
    }
    if (command == "sign") {
        return sign_command(rest);
    }
    if (command == "update") {
        return update_command(rest);
    }
    if (command == "verify") {
        return verify_command(rest);
    }
    if (command == "hash") {
        return hash_command(rest);
    }
    if (command == "launch") {
        return launch_command(rest);
    }
    if (command == "list") {
        return list_command(rest);
    }
    if (command == "repair") {
        return repair_command(rest);
    }
    if (command == "status") {
        return status_command(rest);
    }
    if (command == "serve-status") {
        return serve_status_command(rest);
    }
    fmt::print(stderr, "tessovar-tool: неизвестная команда {}\n{}", command, usage());
    return 2;
}
