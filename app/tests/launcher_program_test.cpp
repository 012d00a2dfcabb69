// The launcher program itself, started as a player would with arguments it does not know.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tests/support/child.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A TCP listener on a free loopback port that stands in for the update server: the launcher's
// first update check connecting to it shows the window and its model are up.
class Listener {
public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no loopback listener";
        }
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int port() const { return port_; }
    // Whether a connection is waiting after at most `wait`.
    bool connected_within(std::chrono::milliseconds wait) const {
        pollfd ready{.fd = fd_, .events = POLLIN, .revents = 0};
        return ::poll(&ready, 1, static_cast<int>(wait.count())) == 1;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A launcher started as a player would, over a data folder of its own whose update server is
// a listener that never answers: the first update check hangs, as on a slow network.
class StartedLauncher {
public:
    explicit StartedLauncher(const std::vector<std::string>& extra) : child_(start(extra)) {}

    // Whether it reached its first update check within a minute, still running; looks every
    // 100 ms whether it connected or ended.
    bool asks_for_updates() {
        for (int i = 0; i < 600; ++i) {
            if (feed_.connected_within(100ms)) {
                return !ended_within(0ms);
            }
            if (ended_within(0ms)) {
                return false;
            }
        }
        return false;
    }
    // Whether it ended by itself within `wait`; how is then in end().
    bool ended_within(std::chrono::milliseconds wait) { return child_.wait_for(wait).has_value(); }
    void signal(int number) { child_.signal(number); }
    testing::ChildEnd end() { return child_.wait_for(0ms).value_or(testing::ChildEnd{}); }

private:
    testing::Child start(const std::vector<std::string>& extra) {
        fs::create_directories(dir_ / "library");
        testing::write_text(dir_ / "library" / "launcher.cfg",
                            fmt::format("{{\"feed\": \"http://127.0.0.1:{}\"}}\n", feed_.port()));
        std::vector<std::string> args = extra;
        args.insert(args.end(), {"--root", (dir_ / "library").string()});
        return testing::Child({.program = TESSOVAR_LAUNCHER,
                               .args = args,
                               .environment = {{"APPDATA", (dir_ / "appdata").string()}}});
    }

    testing::TempDir dir_;
    Listener feed_;
    testing::Child child_;
};

// How a launcher ended, for the failure messages.
std::string said(const testing::ChildEnd& end) {
    return fmt::format("exit status {}, signal {}", end.status, end.signal);
}

TEST(LauncherProgram, ArgumentsItDoesNotKnowAreIgnored) {
    const std::vector<std::vector<std::string>> cases = {
        {"-platform", "bogus"},
        {"-reverse", "-qwindowgeometry", "10x10+0+0"},
        {"--no-such-option", "-style", "nothing"},
    };
    for (const auto& extra : cases) {
        StartedLauncher launcher(extra);
        EXPECT_TRUE(launcher.asks_for_updates())
            << fmt::format("{}: ended with {}", fmt::join(extra, " "), said(launcher.end()));
    }
}

// A termination request (a session ending, a service manager, kill) while a job hangs ends the
// launcher the close control's way: status 0 within its three seconds for library writes, with
// no wait for the job. The bound checked here is wide; the job would hang for much longer.
TEST(LauncherProgram, AStopRequestEndsItWhileAJobHangs) {
    for (int number : {SIGTERM, SIGINT}) {
        StartedLauncher launcher({});
        ASSERT_TRUE(launcher.asks_for_updates());
        launcher.signal(number);
        ASSERT_TRUE(launcher.ended_within(10s)) << "still running after signal " << number;
        EXPECT_EQ(launcher.end().status, 0) << "signal " << number << ": " << said(launcher.end());
    }
}

}  // namespace
}  // namespace tessovar::app
