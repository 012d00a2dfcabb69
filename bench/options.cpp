/*
 * Reads the command-line options the benchmark programs share (--rounds, --quick, --json) into
 * CommonOptions, along with any a program adds of its own. An unknown name, a missing value or a
 * value its handler rejects makes the whole read fail.
 */
#include "bench/options.hpp"

#include <cstdlib>

namespace tessovar::bench {

Option seconds_option(double& seconds) {
    return {"--seconds", true, [&seconds](const char* value) {
                // atof gives 0 for text that is not a number, which the check below rejects along
                // with negatives; `seconds` is held by reference, so it must outlive the returned
                // Option.
                seconds = std::atof(value);
                return seconds > 0;
            }};
}

bool read_options(int argc, char** argv, CommonOptions& common, std::span<const Option> own) {
    const Option shared[] = {
        {"--rounds", true,
         [&](const char* value) {
             // atoi gives 0 for non-numbers, so "--rounds x" fails here as "--rounds 0" does.
             common.rounds = std::atoi(value);
             return common.rounds >= 1;
         }},
        {"--quick", false,
         [&](const char*) {
             common.quick = true;
             return true;
         }},
        {"--json", true,
         [&](const char* value) {
             common.json = value;
             return true;
         }},
    };
    auto find = [&](std::string_view name) -> const Option* {
        // The shared table is searched first, so a program option named like a shared one is never
        // reached.
        for (std::span<const Option> table : {std::span<const Option>(shared), own}) {
            for (const Option& option : table) {
                if (option.name == name) {
                    return &option;
                }
            }
        }
        return nullptr;
    };
    for (int i = 1; i < argc; ++i) {
        const Option* option = find(argv[i]);
        // A value-taking option as the last argument has no value to read, so the read fails
        // rather than pass null to its handler.
        if (option == nullptr || (option->takes_value && i + 1 >= argc)) {
            return false;
        }
        const char* value = option->takes_value ? argv[++i] : nullptr;
        if (!option->take(value)) {
            return false;
        }
    }
    return true;
}

}  // namespace tessovar::bench
