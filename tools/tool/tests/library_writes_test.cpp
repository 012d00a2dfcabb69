// How the tool's commands treat a library: they take turns with other processes that write
// it, and a command that fails leaves no trace of one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "library/library.hpp"
#include "library/library_lock.hpp"
#include "library/versions.hpp"
#include "tests/support/temp_dir.hpp"
#include "tools/tool/tests/run_tool.hpp"

namespace tessovar::tool {
namespace {

using namespace std::chrono_literals;
using tessovar::testing::read_text;
using tessovar::testing::ScopedEnv;
using tessovar::testing::TempDir;
using tessovar::testing::write_text;
using testing::quoted;
using testing::run_tool;
namespace fs = std::filesystem;

// Another process in the middle of writing the library: it holds the lock and has a file in
// staging, as a download or an add has, until it is killed.
class OtherWriter {
public:
    explicit OtherWriter(const fs::path& root) : staged_(root / "staging" / "add.part") {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            auto lock = library::lock_library(root, 0ms);
            if (lock) {
                write_text(staged_, "half of another build");
            }
            char answer = lock ? 'y' : 'n';
            (void)::write(ready[1], &answer, 1);
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char answer = 0;
        EXPECT_EQ(::read(ready[0], &answer, 1), 1);
        EXPECT_EQ(answer, 'y');
        ::close(ready[0]);
    }
    ~OtherWriter() { stop(); }
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    const fs::path& staged() const { return staged_; }

private:
    fs::path staged_;
    pid_t pid_ = -1;
};

struct LibraryWrites : ::testing::Test {
    TempDir dir;
    fs::path build = dir / "build";
    fs::path root = dir / "lib";
    void SetUp() override { write_text(build / "bin" / "game", "#!/bin/sh\n"); }
    std::string add(const std::string& extra) {
        return "add " + quoted(build.string()) + " --root " + quoted(root.string()) +
               " --id 1.0 --run bin/game " + extra;
    }
};

TEST_F(LibraryWrites, AWriterWaitsForAnotherProcessOrSaysItIsBusy) {
    ASSERT_TRUE(library::Library::open(root));
    {
        OtherWriter other(root);
        auto refused = run_tool(add("--lock-wait 0"));
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.out.find(root.string() + ": библиотека занята другим процессом"),
                  std::string::npos)
            << refused.out;
        // The other process's file is untouched and nothing was added.
        EXPECT_EQ(read_text(other.staged()), "half of another build");
        EXPECT_FALSE(fs::exists(library::version_file(root, "1.0")));

        // With time to wait, the command says so and goes on once the other process is done.
        testing::BackgroundTool waiting(
            {"add", build.string(), "--root", root.string(), "--id", "1.0", "--run", "bin/game"});
        EXPECT_EQ(read_text(other.staged()), "half of another build");
        other.stop();
        auto line = waiting.read_line();
        ASSERT_TRUE(line);
        EXPECT_TRUE(line->starts_with("добавлена версия 1.0 (файлов: 1")) << *line;
    }
    EXPECT_TRUE(fs::exists(library::version_file(root, "1.0")));
}

TEST_F(LibraryWrites, ALaunchTakesItsTurnLikeEveryWriter) {
    ASSERT_EQ(run_tool(add("")).status, 0);
    ScopedEnv appdata("APPDATA", (dir / "roaming").string());
    OtherWriter other(root);
    // A launch writes the library (a backup, what was played): while another process writes
    // it, the launch says that it waits, and gives up when its time runs out.
    auto refused = run_tool("launch --root " + quoted(root.string()) + " --id 1.0 --lock-wait 1");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "tessovar-tool launch: библиотека " + root.string() +
                               " занята другим процессом; жду до 1 с\n" + root.string() +
                               ": библиотека занята другим процессом\n");
    EXPECT_EQ(library::load_state(root)->selected, std::nullopt);

    // With time to wait, it starts the game once the other process is done.
    testing::BackgroundTool waiting({"launch", "--root", root.string(), "--id", "1.0"});
    EXPECT_EQ(read_text(other.staged()), "half of another build");
    other.stop();
    EXPECT_EQ(waiting.read_line(), "запущена версия 1.0");
    EXPECT_EQ(waiting.read_line(), std::nullopt);
    EXPECT_EQ(waiting.stop(SIGTERM), 0);
    EXPECT_EQ(library::load_state(root)->selected, "1.0");
}

TEST_F(LibraryWrites, AFailedCommandCreatesNoLibrary) {
    const std::string at = " --root " + quoted(root.string());
    // Port 1 on loopback: nothing answers there.
    const std::string feed = " --feed https://127.0.0.1:1";
    for (const std::string& command :
         {"check" + feed + at, "update" + feed + at, "launch --id 1.0" + at}) {
        auto run = run_tool(command);
        EXPECT_EQ(run.status, 1) << command << "\n" << run.out;
        EXPECT_FALSE(fs::exists(root)) << command;
    }
}

}  // namespace
}  // namespace tessovar::tool
