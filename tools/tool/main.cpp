// tessovar-tool: the maker's and admin's command line.
#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/tool/commands.hpp"

namespace {

constexpr const char* kUsage =
    "usage: tessovar-tool COMMAND [OPTIONS]\n"
    "\n"
    "commands:\n"
    "  list --root DIR [--json]   the library's versions, newest first, then its errors\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        fmt::print(args.empty() ? stderr : stdout, "{}", kUsage);
        return args.empty() ? 2 : 0;
    }
    std::string command = args[0];
    std::span<const std::string> rest(args.begin() + 1, args.end());
    if (command == "list") {
        return tessovar::tool::list_command(rest);
    }
    fmt::print(stderr, "tessovar-tool: unknown command {}\n{}", command, kUsage);
    return 2;
}
