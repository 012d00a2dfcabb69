#pragma once

#include <string>

namespace tessovar::tool::testing {

struct ToolRun {
    int status;
    std::string out;  // standard output and error together
};

// Runs the real tessovar-tool with `arguments` (shell words) and collects what it printed.
ToolRun run_tool(const std::string& arguments);

// Quotes a text as one shell word.
std::string quoted(const std::string& text);

}  // namespace tessovar::tool::testing
