#include "tools/tool/tests/run_tool.hpp"

#include <sys/wait.h>

#include <cstdio>

namespace tessovar::tool::testing {

ToolRun run_tool(const std::string& arguments) {
    std::string command = std::string(TESSOVAR_TOOL) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        out.append(buffer, n);
    }
    int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

}  // namespace tessovar::tool::testing
