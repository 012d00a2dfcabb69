// tessovar-tool: the maker's and admin's command line.
#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/maker_tool.hpp"
#include "tools/tool/commands.hpp"

namespace {

constexpr const char* kOtherCommands =
    "  launch --root LIBRARY --id ID [--json]           start a version, backing worlds up\n"
    "  list --root LIBRARY [--json]                     versions newest first, then errors\n"
    "  repair --root LIBRARY [--json]                   check the store and versions, mend them\n"
    "  hash FILE...                                     SHA-256 and size of files\n"
    "  keygen --secret FILE                             make a release key pair\n"
    "  sign --secret FILE MANIFEST                      sign a manifest (MANIFEST.sig)\n"
    "  verify (--key HEX | --keys FILE) MANIFEST SIG    check a manifest's signature\n"
    "  publish --site DIR --secret FILE --build DIR ... lay out a static update site\n"
    "  check --feed URL --root LIBRARY [--json]         what an update check would offer\n"
    "  update --feed URL --root LIBRARY [--exe PATH]    install what the server offers\n"
    "  status ADDRESS [--json]                          ask a friends' server for its status\n"
    "  serve-status --port N --name NAME --protocol P   answer status requests beside a server\n"
    "\n"
    "tessovar-tool COMMAND --help tells more.\n";

// The add line is the command the launcher's empty library quotes, kept in one place.
std::string usage() {
    std::string_view add = tessovar::core::kAddCommand;
    add.remove_prefix(std::string_view("tessovar-tool ").size());
    return fmt::format(
        "usage: tessovar-tool COMMAND [OPTIONS]\n"
        "\n"
        "commands:\n"
        "  {:<49}put a built game into a library\n"
        "{}",
        add, kOtherCommands);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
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
    fmt::print(stderr, "tessovar-tool: unknown command {}\n{}", command, usage());
    return 2;
}
