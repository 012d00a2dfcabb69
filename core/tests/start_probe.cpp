// The launcher's start before its window, on its own: it reads its command line and chooses
// its data folder exactly as the launcher's main does, then prints what it found, so that the
// tests can give it names from every script on every system.
#include <cstdio>
#include <string>
#include <vector>

#include "core/command_line.hpp"
#include "core/home.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"

int main(int argc, char** argv) {
    using namespace tessovar;
    std::vector<std::string> args = platform::command_line_arguments(argc, argv);
    std::filesystem::path own_file = platform::executable_path().value_or(std::filesystem::path());
    core::Home home = core::resolve_home(own_file, core::root_option(args));
    std::string report = "root:" + platform::utf8_text(home.root) + "\n" +
                         "installed:" + (core::installed_flag(args) ? "yes" : "no") + "\n";
    std::fwrite(report.data(), 1, report.size(), stdout);
    return 0;
}
