// The tests' child processes: what they are given, where their output goes, how they end.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <stdexcept>

#include "tests/support/child.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::testing {
namespace {

using namespace std::chrono_literals;

TEST(Child, RunsToItsEndWithItsOutputAndErrorsInTheOrderWritten) {
    // The shell writes to both streams; with Captured both share one pipe, so "two" lands between
    // the lines of standard output.
    auto ran = run_child("sh", {"-c", "echo one; echo two >&2; echo three; exit 3"});
    EXPECT_EQ(ran.status, 3);
    EXPECT_EQ(ran.out, "one\ntwo\nthree\n");
}

TEST(Child, GetsTheTestsEnvironmentWithItsOwnAdditions) {
    // KEPT exists only in the test's environment. GIVEN is set there as well and must be
    // overridden by the addition passed to run_child.
    ScopedEnv kept("TESSOVAR_CHILD_KEPT", "kept");
    ScopedEnv replaced("TESSOVAR_CHILD_GIVEN", "the test's");
    auto ran =
        run_child("sh", {"-c", "printf '%s %s' \"$TESSOVAR_CHILD_KEPT\" \"$TESSOVAR_CHILD_GIVEN\""},
                  {{"TESSOVAR_CHILD_GIVEN", "given"}});
    EXPECT_EQ(ran.out, "kept given");
}

TEST(Child, ReadsItsStandardInputEmpty) {
    // cat reads /dev/null, meets end of input at once, prints nothing and exits.
    EXPECT_EQ(run_child("cat").out, "");
}

TEST(Child, CapturesStandardOutputAloneWhenAsked) {
    Child child({.program = "sh",
                 .args = {"-c", "echo out; echo err >&2; echo more"},
                 .output = ChildOutput::OutCaptured});
    // "err" goes to the test's own standard error, so the pipe holds only "out" and "more".
    EXPECT_EQ(child.read_line(), "out");
    EXPECT_EQ(child.rest(), "more\n");
    // After rest() has read to the end, read_line finds nothing more.
    EXPECT_EQ(child.read_line(), std::nullopt);
    EXPECT_EQ(child.wait().status, 0);
}

TEST(Child, WritesBothIntoALogEmptiedFirst) {
    TempDir dir;
    // The earlier content must be gone: the log is opened with O_TRUNC.
    write_text(dir / "log", "what an earlier run wrote\n");
    Child child({.program = "sh",
                 .args = {"-c", "echo out; echo err >&2"},
                 .output = ChildOutput::Log,
                 .log = dir / "log"});
    EXPECT_EQ(child.wait().status, 0);
    EXPECT_EQ(read_text(dir / "log"), "out\nerr\n");
}

TEST(Child, IsSeenRunningUntilItIsKilled) {
    Child sleeper({.program = "sleep", .args = {"600"}});
    // A limit of 0 ms still checks the child once, and it is still sleeping.
    EXPECT_FALSE(sleeper.wait_for(0ms).has_value());
    ChildEnd end = sleeper.kill();
    EXPECT_EQ(end.status, -1);
    EXPECT_EQ(end.signal, SIGKILL);
    // Its end stays known.
    EXPECT_EQ(sleeper.wait_for(0ms)->signal, SIGKILL);
    EXPECT_EQ(sleeper.kill().signal, SIGKILL);
}

TEST(Child, IsSeenToStopItselfAndGoesOnWhenContinued) {
    // $$ is the shell's own id, so the shell stops itself and exits with 4 only after SIGCONT.
    Child child({.program = "sh", .args = {"-c", "kill -STOP $$; exit 4"}});
    ASSERT_TRUE(child.wait_stopped());
    child.signal(SIGCONT);
    EXPECT_EQ(child.wait().status, 4);
    // The end is already known, so wait_stopped returns false without waiting.
    EXPECT_FALSE(child.wait_stopped());
}

TEST(Child, AProgramThatCannotStartThrows) {
    // The constructor and run_child both throw for a program that is not on PATH.
    EXPECT_THROW(Child({.program = "tessovar-no-such-program"}), std::runtime_error);
    EXPECT_THROW(run_child("tessovar-no-such-program"), std::runtime_error);
}

}  // namespace
}  // namespace tessovar::testing
