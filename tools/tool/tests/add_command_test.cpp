// The maker's commands, run as the real binary against libraries in temp folders.
#include <gtest/gtest.h>

#include "core/maker_tool.hpp"
#include "library/json_text.hpp"
#include "library/library.hpp"
#include "library/store.hpp"
#include "library/versions.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/temp_dir.hpp"
#include "tools/tool/tests/run_tool.hpp"

namespace tessovar::tool {
namespace {

using tessovar::testing::read_text;
using tessovar::testing::ScopedEnv;
using tessovar::testing::snapshot_tree;
using tessovar::testing::TempDir;
using tessovar::testing::write_text;
using testing::quoted;
using testing::run_tool;
namespace fs = std::filesystem;

// Each test gets a fresh temporary folder with a three-file build. The game is a shell script that
// writes its working directory to the file named by MARKER, which the launch test reads back.
struct AddTest : ::testing::Test {
    TempDir dir;
    fs::path build = dir / "build";
    fs::path root = dir / "lib";
    void SetUp() override {
        write_text(build / "bin" / "game", "#!/bin/sh\npwd > \"$MARKER\"\n");
        write_text(build / "data" / "blocks.txt", "grass\n");
        write_text(build / "readme.txt", "hello\n");
    }
    // Builds an add command line for this fixture's build and library root, with the test's own
    // options appended.
    std::string add(const std::string& extra) {
        return "add " + quoted(build.string()) + " --root " + quoted(root.string()) + " " + extra;
    }
};

// The first output line reports the file count, three here; the rest of that line is not checked.
TEST_F(AddTest, StoresTheBuildAndInstallsItAsADevVersion) {
    auto run =
        run_tool(add("--id 1.0-dev --run bin/game --note 'Новое' --note second "
                     "--protocol 5 --commit abc123"));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(run.out.starts_with("добавлена версия 1.0-dev (файлов: 3, ")) << run.out;

    auto version = library::load_version(library::version_file(root, "1.0-dev"));
    ASSERT_TRUE(version) << version.error().message();
    EXPECT_EQ(version->channel, library::Channel::Dev);
    EXPECT_EQ(version->title, "Версия 1.0-dev");
    EXPECT_EQ(version->commit, "abc123");
    EXPECT_EQ(version->protocol, "5");
    EXPECT_EQ(version->notes, (std::vector<std::string>{"Новое", "second"}));
    // Only the date's shape is checked: ten characters with a dash at index 4.
    ASSERT_EQ(version->date.size(), 10u);
    EXPECT_EQ(version->date[4], '-');
    std::vector<std::string> paths;
    for (const auto& file : version->files) {
        paths.push_back(file.path);
        EXPECT_TRUE(library::has_object(root, file.sha256));
    }
    // Files are listed in this order, and each one is in the object store under its hash. The
    // installed copy under runtime and the empty staging folder show that the add finished and
    // cleaned up.
    EXPECT_EQ(paths, (std::vector<std::string>{"bin/game", "data/blocks.txt", "readme.txt"}));
    EXPECT_EQ(read_text(root / "runtime" / "1.0-dev" / "data" / "blocks.txt"), "grass\n");
    EXPECT_TRUE(fs::is_empty(root / "staging"));
}

// A first good add makes a library to compare against. Each bad case must exit 1, print exactly
// one line containing its message, and leave the snapshot of the root unchanged. The cases cover a
// missing build folder, a version name with a space, a --run file that is missing, one that leaves
// the build through .., and one that names a folder.
TEST_F(AddTest, BadInputChangesNothing) {
    ASSERT_EQ(run_tool(add("--id 1.0 --run bin/game")).status, 0);
    auto before = snapshot_tree(root);
    struct Case {
        std::string arguments;
        std::string message;
    };
    const Case cases[] = {
        {"add " + quoted((dir / "missing").string()) + " --root " + quoted(root.string()) +
             " --id 2.0 --run bin/game",
         "нет папки сборки " + (dir / "missing").string()},
        {add("--id '2.0 beta' --run bin/game"), "недопустимое имя версии «2.0 beta»"},
        {add("--id 2.0 --run bin/other"), "--run bin/other: такого файла нет в"},
        {add("--id 2.0 --run ../build/bin/game"), "--run ../build/bin/game: такого файла нет в"},
        {add("--id 2.0 --run data"), "--run data: такого файла нет в"},
    };
    for (const Case& c : cases) {
        auto run = run_tool(c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    }
    EXPECT_EQ(snapshot_tree(root), before);
}

TEST_F(AddTest, LinkedFoldersAreFollowedAndLoopsRefused) {
    // Shared assets linked into the build belong to the version: the game needs them.
    write_text(dir / "shared" / "textures" / "stone.png", "stone");
    // The build's assets entry is a link to a folder outside the build. Its one file makes four in
    // all, and it is installed under runtime like the others.
    fs::create_directory_symlink(dir / "shared", build / "assets");
    auto run = run_tool(add("--id 1.0 --run bin/game"));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(run.out.starts_with("добавлена версия 1.0 (файлов: 4, ")) << run.out;
    EXPECT_EQ(read_text(root / "runtime" / "1.0" / "assets" / "textures" / "stone.png"), "stone");

    // A link back up would make the build endless: one line, and nothing is added.
    struct Case {
        fs::path link, target;
    };
    // Three loops: a link inside the linked folder back to that folder, a link from data up to the
    // build root, and a link from data to itself.
    const Case loops[] = {
        {dir / "shared" / "up", dir / "shared"},
        {build / "data" / "again", build},
        {build / "data" / "self", build / "data"},
    };
    for (const Case& loop : loops) {
        fs::create_directory_symlink(loop.target, loop.link);
        auto refused = run_tool(add("--id 2.0 --run bin/game"));
        EXPECT_EQ(refused.status, 1) << refused.out;
        EXPECT_NE(refused.out.find("в версии не может быть петли"), std::string::npos)
            << refused.out;
        EXPECT_EQ(std::count(refused.out.begin(), refused.out.end(), '\n'), 1) << refused.out;
        EXPECT_FALSE(fs::exists(library::version_file(root, "2.0")));
        // Each link is removed before the next case, so only one loop exists at a time and version
        // 2.0 stays absent throughout.
        fs::remove(loop.link);
    }
}

TEST_F(AddTest, UsageStartsWithTheCommandTheLauncherQuotes) {
    auto run = run_tool("add --help");
    EXPECT_EQ(run.status, 0);
    // The usage's first line must be core::kAddCommand exactly, with nothing after it on that
    // line.
    EXPECT_TRUE(run.out.starts_with("использование: " + std::string(core::kAddCommand) + "\n"))
        << run.out;
}

TEST_F(AddTest, LaunchStartsTheAddedGameAndReportsInJson) {
    ASSERT_EQ(run_tool(add("--id 1.0 --run bin/game")).status, 0);
    fs::path marker = dir / "started";
    // MARKER tells the game script where to write. APPDATA points into the temporary folder, so
    // whatever the launch writes there stays inside it.
    ScopedEnv marker_env("MARKER", marker.string());
    ScopedEnv appdata("APPDATA", (dir / "roaming").string());

    auto run = run_tool("launch --json --root " + quoted(root.string()) + " --id 1.0");
    ASSERT_EQ(run.status, 0) << run.out;
    auto report = json::parse(run.out);
    ASSERT_TRUE(report) << run.out;
    EXPECT_EQ(*report, (json::Json{{"backup", nullptr}, {"remember_error", nullptr}}));
    // The game runs as its own process, so the test waits for the marker file. Its text shows that
    // the game was started with runtime/1.0 as its working directory.
    EXPECT_EQ(tessovar::testing::text_when_written(marker),
              (root / "runtime" / "1.0").string() + "\n");

    // An unknown id exits 1 with a JSON error naming the missing version file.
    auto missing = run_tool("launch --json --root " + quoted(root.string()) + " --id 9.9");
    EXPECT_EQ(missing.status, 1);
    auto error = json::parse(missing.out);
    ASSERT_TRUE(error) << missing.out;
    EXPECT_TRUE((*error)["error"].get<std::string>().find("9.9.json") != std::string::npos);
}

TEST(HashCommand, PrintsHashSizeAndName) {
    TempDir dir;
    write_text(dir / "abc", "abc");
    auto run = run_tool("hash " + quoted((dir / "abc").string()));
    EXPECT_EQ(run.status, 0);
    // The expected line is the hex digest, the size in bytes (3), two spaces and the path. A
    // missing file exits 1.
    EXPECT_EQ(run.out, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad 3  " +
                           (dir / "abc").string() + "\n");
    EXPECT_EQ(run_tool("hash " + quoted((dir / "none").string())).status, 1);
}

}  // namespace
}  // namespace tessovar::tool
