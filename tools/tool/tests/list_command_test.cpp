// Runs the real tessovar-tool binary on a library in a temp folder.
#include <gtest/gtest.h>

#include "library/json_io.hpp"
#include "tests/support/temp_dir.hpp"
#include "tools/tool/tests/run_tool.hpp"

namespace tessovar::tool {
namespace {

using tessovar::testing::TempDir;
using tessovar::testing::write_text;
using testing::run_tool;
using testing::ToolRun;

// Writes one version record as JSON at root/versions/<id>.json. The date's last digit is
// id.substr(2), so "1.1" gets day 1 and "1.2" gets day 2. An id shorter than two characters would
// make substr throw. ASSERT_TRUE inside a void helper returns only from the helper, so the calling
// test keeps running after a failed write.
void add(const std::filesystem::path& root, const std::string& id, library::Channel channel) {
    library::Version version{.id = id,
                             .channel = channel,
                             .date = "2026-12-0" + id.substr(2),
                             .title = "Версия " + id,
                             .run = "game"};
    ASSERT_TRUE(library::write_json(root / "versions" / (id + ".json"), version));
}

// Two good versions and one broken record. The text listing must put the newer 1.2 (beta) before
// 1.1 (stable), as tab-separated fields, and report the broken file after them. The command still
// exits 0, so one bad record is reported rather than fatal.
TEST(ListCommand, PrintsVersionsNewestFirstThenErrors) {
    TempDir dir;
    std::filesystem::create_directories(dir / "versions");
    add(dir.path(), "1.1", library::Channel::Stable);
    add(dir.path(), "1.2", library::Channel::Beta);
    // A lone "{" cannot parse, so the file must appear as an error entry and not as a version.
    write_text(dir / "versions" / "zz.json", "{");

    ToolRun text = run_tool("list --root " + dir.path().string());
    EXPECT_EQ(text.status, 0);
    EXPECT_TRUE(
        text.out.starts_with("1.2\tbeta\t2026-12-02\tВерсия 1.2\n"
                             "1.1\tstable\t2026-12-01\tВерсия 1.1\n"))
        << text.out;
    EXPECT_NE(text.out.find("zz.json: испорчен JSON"), std::string::npos);

    // The same library as JSON: two versions with the newer first, an empty notes array for a
    // version written without notes, and exactly one error for zz.json.
    ToolRun json_run = run_tool("list --json --root " + dir.path().string());
    EXPECT_EQ(json_run.status, 0);
    auto parsed = json::parse(json_run.out);
    ASSERT_TRUE(parsed) << json_run.out;
    EXPECT_EQ((*parsed)["versions"].size(), 2u);
    EXPECT_EQ((*parsed)["versions"][0]["id"], "1.2");
    EXPECT_EQ((*parsed)["versions"][0]["notes"], json::Json::array());
    ASSERT_EQ((*parsed)["errors"].size(), 1u);
}

TEST(ListCommand, UnlistableFolderExitsOne) {
    TempDir dir;
    // The root is never created, so its versions folder cannot be read. The message is that path
    // plus strerror's English text, which matches only because run_tool's default environment
    // forces the C locale.
    ToolRun run = run_tool("list --root " + (dir / "none").string());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, (dir / "none" / "versions").string() + ": No such file or directory\n");
}

TEST(ListCommand, MissingRootIsAUsageError) {
    // Without --root the command is a usage error: status 2, with its usage line somewhere in the
    // output.
    ToolRun run = run_tool("list");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("использование: tessovar-tool list"), std::string::npos);
}

}  // namespace
}  // namespace tessovar::tool
