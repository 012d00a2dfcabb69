// A --json command that fails prints one JSON line, even when its error text is not UTF-8.
#include <gtest/gtest.h>

#include "library/json_text.hpp"
#include "tests/support/temp_dir.hpp"
#include "tools/tool/tests/run_tool.hpp"

namespace tessovar::tool {
namespace {

using tessovar::testing::TempDir;
using tessovar::testing::write_text;
using testing::quoted;
using testing::run_tool;
using testing::ToolRun;

// The one "error" member of the tool's output, or a test failure.
std::string error_of(const ToolRun& run) {
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(run.out.ends_with("}\n")) << run.out;
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
    auto parsed = json::parse(run.out);
    if (!parsed || !parsed->is_object() || parsed->size() != 1 || !parsed->contains("error") ||
        !(*parsed)["error"].is_string()) {
        ADD_FAILURE() << run.out;
        return {};
    }
    return (*parsed)["error"].get<std::string>();
}

TEST(JsonErrors, LaunchWithAnIdThatIsNotUtf8) {
    TempDir dir;
    const std::filesystem::path root = dir / "lib";
    ToolRun run =
        run_tool("launch --json --root " + quoted(root.string()) + " --id " + quoted("a\xff"));
    EXPECT_EQ(error_of(run), (root / "versions" / "a\uFFFD.json").string() +
                                 ": недопустимое имя версии «a\uFFFD»");
}

TEST(JsonErrors, CheckWithAnAddressThatIsNotUtf8) {
    // The check fails at the server, before the root (which could not be made) is touched.
    TempDir dir;
    write_text(dir / "file", "");
    const std::filesystem::path root = dir / "file" / "b\xff";
    ToolRun run = run_tool("check --json --feed " + quoted("https://127.0.0.1:1/b\xff") +
                           " --root " + quoted(root.string()));
    std::string error = error_of(run);
    EXPECT_NE(error.find("https://127.0.0.1:1/b\uFFFD/"), std::string::npos) << error;
}

TEST(JsonErrors, LaunchWithARootThatIsNotUtf8) {
    TempDir dir;
    write_text(dir / "file", "");
    const std::filesystem::path root = dir / "file" / "b\xff";
    ToolRun run = run_tool("launch --json --root " + quoted(root.string()) + " --id 1.0");
    std::string error = error_of(run);
    EXPECT_TRUE(error.starts_with((dir / "file" / "b\uFFFD").string() + "/")) << error;
}

}  // namespace
}  // namespace tessovar::tool
