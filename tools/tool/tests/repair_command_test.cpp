// The repair command, run as the real binary on libraries made by `add` in temp folders.
#include <gtest/gtest.h>

#include <fstream>

#include "library/json_text.hpp"
#include "library/library.hpp"
#include "library/versions.hpp"
#include "tests/support/temp_dir.hpp"
#include "tools/tool/tests/run_tool.hpp"

namespace tessovar::tool {
namespace {

using tessovar::testing::read_text;
using tessovar::testing::TempDir;
using tessovar::testing::write_text;
using testing::quoted;
using testing::run_tool;
using testing::ToolRun;
namespace fs = std::filesystem;

// Both versions come from the same build folder, and only bin/game changes between them.
// data/blocks.txt is therefore one object that both share, which makes three objects in all.
struct RepairCommand : ::testing::Test {
    TempDir dir;
    fs::path root = dir / "lib";
    void SetUp() override {
        write_text(dir / "build" / "bin" / "game", "#!/bin/sh\necho one\n");
        write_text(dir / "build" / "data" / "blocks.txt", "grass\n");
        ASSERT_EQ(add("1.0").status, 0);
        write_text(dir / "build" / "bin" / "game", "#!/bin/sh\necho two\n");
        ASSERT_EQ(add("2.0").status, 0);
    }
    ToolRun add(const std::string& id) {
        return run_tool("add " + quoted((dir / "build").string()) + " --root " +
                        quoted(root.string()) + " --id " + id + " --run bin/game");
    }
    // `extra` is appended as is, so it must start with a space.
    ToolRun repair(const std::string& extra = "") {
        return run_tool("repair --root " + quoted(root.string()) + extra);
    }
};

TEST_F(RepairCommand, RemovesWhatAGameChangedAndSaysSo) {
    // A game that writes into a file it shipped (root may, whatever the mode) changes the
    // object both versions share.
    const fs::path shared = root / "runtime" / "2.0" / "data" / "blocks.txt";
    // Appending through 2.0's runtime path changes the shared object itself, so both versions now
    // hold a bad copy.
    std::ofstream(shared, std::ios::app) << "dirt\n";

    ToolRun run = repair();
    EXPECT_EQ(run.status, 0) << run.out;
    // The three objects are the two game scripts and the shared blocks.txt.
    EXPECT_TRUE(run.out.starts_with("проверено объектов: 3 (")) << run.out;
    EXPECT_NE(run.out.find("удалён из хранилища: " + (root / "objects").string()),
              std::string::npos)
        << run.out;
    // Both versions lose their files and are dropped, 2.0 reported first, each with a line saying
    // the next update will offer it again.
    EXPECT_NE(run.out.find("2.0: в хранилище нет её файлов; версия убрана, следующее обновление "
                           "предложит её снова\n1.0: в хранилище нет её файлов"),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(run.out.ends_with("починено\n")) << run.out;
    // Dropped versions leave the version list, so none remains.
    EXPECT_TRUE(library::list_versions(root)->versions.empty());

    // Adding the build again brings the right content back.
    ASSERT_EQ(add("2.0").status, 0);
    EXPECT_EQ(read_text(shared), "grass\n");
    ToolRun again = repair();
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "проверено объектов: 3 (0.0 МБ), версий: 1\nбиблиотека цела\n");
}

TEST_F(RepairCommand, ReportsAsJson) {
    // Only 1.0's runtime folder is removed while its objects remain, so repair rebuilds it from
    // the store rather than dropping it. The JSON lists 1.0 as rebuilt, 2.0 as whole, and nothing
    // dropped or failed.
    fs::remove_all(root / "runtime" / "1.0");
    ToolRun run = repair(" --json");
    EXPECT_EQ(run.status, 0) << run.out;
    auto report = json::parse(run.out);
    ASSERT_TRUE(report) << run.out;
    EXPECT_EQ((*report)["objects"], 3);
    EXPECT_EQ((*report)["rebuilt"], json::Json::array({"1.0"}));
    EXPECT_EQ((*report)["whole"], json::Json::array({"2.0"}));
    EXPECT_EQ((*report)["dropped"], json::Json::array());
    EXPECT_EQ((*report)["failures"], json::Json::array());
    EXPECT_EQ(read_text(root / "runtime" / "1.0" / "bin" / "game"), "#!/bin/sh\necho one\n");
}

// A launcher swap stopped between its two renames (Windows moves the running file aside first)
// leaves the build only under its old-build name: the repair puts it back and says so, for the
// launcher beside the library or the one named with --exe.
TEST_F(RepairCommand, PutsBackALauncherLeftOnlyUnderItsOldName) {
    // Only the .old file exists, so repair renames it back, prints the path and writes the same
    // line to launcher.log.
    write_text(root / "tessovar-launcher.old", "launcher beside the library");
    ToolRun run = repair();
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("\nлаунчер возвращён на место: " +
                           (root / "tessovar-launcher").string() + "\nпочинено\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(read_text(root / "tessovar-launcher"), "launcher beside the library");
    EXPECT_FALSE(fs::exists(root / "tessovar-launcher.old"));
    EXPECT_NE(read_text(root / "launcher.log")
                  .find("лаунчер возвращён на место: " + (root / "tessovar-launcher").string()),
              std::string::npos);

    const fs::path elsewhere = dir / "bin" / "tessovar-launcher";
    write_text(dir / "bin" / "tessovar-launcher.old", "launcher elsewhere");
    // With --exe, the launcher looked after is the named path rather than the one beside the
    // library, and the JSON carries that path in launcher_put_back.
    ToolRun named = repair(" --exe " + quoted(elsewhere.string()) + " --json");
    EXPECT_EQ(named.status, 0) << named.out;
    auto report = json::parse(named.out);
    ASSERT_TRUE(report) << named.out;
    EXPECT_EQ((*report)["launcher_put_back"], elsewhere.string());
    EXPECT_EQ(read_text(elsewhere), "launcher elsewhere");

    // With the launcher in place there is nothing to put back.
    ToolRun again = repair(" --json");
    EXPECT_EQ(again.status, 0) << again.out;
    // With nothing put back the field is null rather than absent.
    EXPECT_EQ((*json::parse(again.out))["launcher_put_back"], nullptr);
    ToolRun whole = repair();
    // The first line holds the counts, and the intact message is the only line after it.
    EXPECT_EQ(whole.out.substr(whole.out.find('\n') + 1), "библиотека цела\n");
}

TEST_F(RepairCommand, RefusalsChangeNothing) {
    struct Case {
        std::string arguments;
        int status;
        std::string start;
    };
    // Usage faults (missing --root, a stray argument, an unknown option) give status 2 with the
    // command's name first. A missing library gives 1 with the strerror text.
    const Case cases[] = {
        {"repair", 2, "tessovar-tool repair: нужен --root"},
        {"repair --root " + quoted(root.string()) + " extra", 2,
         "tessovar-tool repair: лишний аргумент extra"},
        {"repair --root " + quoted(root.string()) + " --fix", 2, "tessovar-tool repair:"},
        {"repair --root " + quoted((dir / "none").string()), 1,
         (dir / "none" / "versions").string() + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        ToolRun run = run_tool(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.out;
        EXPECT_TRUE(run.out.starts_with(c.start)) << c.arguments << "\n" << run.out;
    }
    // Only the last case names dir/none; a failing repair does not create the library it could not
    // find.
    EXPECT_FALSE(fs::exists(dir / "none")) << "no library is created for a failing command";
}

}  // namespace
}  // namespace tessovar::tool
