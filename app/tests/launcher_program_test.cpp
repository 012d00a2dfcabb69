// The launcher program itself, started as a player would with arguments it does not know.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tests/support/temp_dir.hpp"

extern char** environ;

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

// How a started launcher ended up.
struct Outcome {
    bool asked_for_updates = false;  // it reached its first update check
    bool still_running = false;      // and was running then
    int status = 0;                  // the wait status when it had ended by itself
};

Outcome start_launcher(const std::vector<std::string>& extra) {
    testing::TempDir dir;
    Listener feed;
    fs::create_directories(dir / "library");
    testing::write_text(dir / "library" / "launcher.cfg",
                        fmt::format("{{\"feed\": \"http://127.0.0.1:{}\"}}\n", feed.port()));
    testing::ScopedEnv appdata("APPDATA", (dir / "appdata").string());

    std::vector<std::string> args{TESSOVAR_LAUNCHER};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"--root", (dir / "library").string()});
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    Outcome outcome;
    if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        ADD_FAILURE() << "the launcher did not start";
        return outcome;
    }
    // Look every 100 ms, for at most a minute, whether it connected or ended.
    for (int i = 0; i < 600; ++i) {
        if (feed.connected_within(100ms)) {
            outcome.asked_for_updates = true;
            break;
        }
        if (::waitpid(child, &outcome.status, WNOHANG) == child) {
            return outcome;
        }
    }
    outcome.still_running = ::waitpid(child, &outcome.status, WNOHANG) == 0;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return outcome;
}

TEST(LauncherProgram, ArgumentsItDoesNotKnowAreIgnored) {
    const std::vector<std::vector<std::string>> cases = {
        {"-platform", "bogus"},
        {"-reverse", "-qwindowgeometry", "10x10+0+0"},
        {"--no-such-option", "-style", "nothing"},
    };
    for (const auto& extra : cases) {
        Outcome outcome = start_launcher(extra);
        EXPECT_TRUE(outcome.asked_for_updates && outcome.still_running)
            << fmt::format("{}: ended with wait status {}", fmt::join(extra, " "), outcome.status);
    }
}

}  // namespace
}  // namespace tessovar::app
