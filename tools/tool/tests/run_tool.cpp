#include "tools/tool/tests/run_tool.hpp"

namespace tessovar::tool::testing {

std::filesystem::path tool_program() {
    return TESSOVAR_TOOL;
}

ToolRun run_tool(const std::string& arguments, const std::string& environment) {
    // The arguments and the assignments are shell text, so a shell reads them.
    auto ran = tessovar::testing::run_child(
        "/bin/sh", {"-c", environment + " " + quoted(TESSOVAR_TOOL) + " " + arguments});
    return {ran.status, ran.out};
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

}  // namespace tessovar::tool::testing
