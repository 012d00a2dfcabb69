/*
 * Prints the SHA-256 and byte size of each named file, carrying on past files that cannot be
 * hashed and returning 1 if any failed.
 */
#include <fmt/format.h>

#include <cstdio>

#include "library/store.hpp"
#include "platform/files.hpp"
#include "tools/tool/commands.hpp"

namespace tessovar::tool {

// "HASH SIZE  FILE" per file, like sha256sum with the size added.
int hash_command(std::span<const std::string> args) {
    // --help is recognised only as the first argument; no arguments at all print the usage on
    // standard error with status 2.
    if (args.empty() || args[0] == "--help") {
        fmt::print(args.empty() ? stderr : stdout,
                   "использование: tessovar-tool hash FILE...\n"
                   "Печатает для каждого файла его SHA-256 и размер, как sha256sum.\n");
        return args.empty() ? 2 : 0;
    }
    int status = 0;
    for (const std::string& file : args) {
        auto id = library::hash_file(platform::utf8_path(file));
        if (!id) {
            fmt::print(stderr, "{}\n", id.error().message());
            status = 1;
            continue;
        }
        // Two spaces before the name, as sha256sum puts them, with the size in front; the name is
        // printed as typed.
        fmt::print("{} {}  {}\n", id->sha256, id->size, file);
    }
    return status;
}

}  // namespace tessovar::tool
