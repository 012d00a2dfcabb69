#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child.hpp"

namespace tessovar::tool::testing {

struct ToolRun {
    int status;
    std::string out;  // standard output and error together
};

// The shell assignments a tool run starts with unless told otherwise: the system's own texts
// (strerror's, the resolver's) in the C locale's English whatever the machine's language, so
// that tests can match them.
inline constexpr const char* kPlainLocale = "LC_ALL=C.UTF-8 LANGUAGE=";

// The real tessovar-tool, built with the tests.
std::filesystem::path tool_program();

// Runs the real tessovar-tool with `arguments` (shell words) and `environment` (shell
// assignments) and collects what it printed.
ToolRun run_tool(const std::string& arguments, const std::string& environment = kPlainLocale);

// The real tessovar-tool running in the background, its standard output read line by line
// (its error output goes where the test's goes). Killed at the end if still running.
class BackgroundTool {
public:
    explicit BackgroundTool(const std::vector<std::string>& arguments)
        : child_({.program = tool_program(),
                  .args = arguments,
                  .output = tessovar::testing::ChildOutput::OutCaptured}) {}

    // The next line of output without its newline; nothing once the output ends.
    std::optional<std::string> read_line() { return child_.read_line(); }

    // Sends `signal`, waits for the exit and gives the exit status (-1 when the signal killed
    // the process).
    int stop(int signal) {
        child_.signal(signal);
        return child_.wait().status;
    }

private:
    tessovar::testing::Child child_;
};

// Quotes a text as one shell word.
std::string quoted(const std::string& text);

}  // namespace tessovar::tool::testing
