#include "bench/x_server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "bench/harness.hpp"

extern char** environ;

namespace tessovar::bench {

namespace fs = std::filesystem;

namespace {

// Starts `args` from PATH with both output streams in `log`; `close_in_child`, when not -1, is a
// pipe end the child must not keep. The process id, or 0 when it cannot start.
pid_t start_program(std::vector<std::string> args, const fs::path& log, int close_in_child = -1) {
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (close_in_child >= 0) {
        posix_spawn_file_actions_addclose(&actions, close_in_child);
    }
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : 0;
}

void stop_program(pid_t& pid) {
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = 0;
    }
}

}  // namespace

XServer::XServer(const fs::path& log) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) {
        throw BenchError("cannot make a pipe for Xvfb");
    }
    pid_ = start_program({"Xvfb", "-displayfd", std::to_string(pipe_ends[1]), "-screen", "0",
                          "1280x800x24", "-nolisten", "tcp", "-noreset"},
                         log, pipe_ends[0]);
    ::close(pipe_ends[1]);
    if (pid_ == 0) {
        ::close(pipe_ends[0]);
        throw BenchError("cannot start Xvfb (is it installed? ./dev deps)");
    }
    std::string number;
    char c = 0;
    while (::read(pipe_ends[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    ::close(pipe_ends[0]);
    if (number.empty()) {
        stop_program(pid_);
        throw BenchError("Xvfb did not start; its log: " + log.string());
    }
    display_ = ":" + number;
}

XServer::~XServer() {
    stop_program(pid_);
}

WindowManager::WindowManager(const std::string& display, const fs::path& folder) {
    // Xvfb has only the core font "fixed"; without the fonts named, twm ends at once. Windows go
    // where they ask to be, with no title bar, so none waits for a click to be placed.
    const fs::path config = folder / "twmrc";
    std::ofstream(config) << "TitleFont \"fixed\"\nResizeFont \"fixed\"\nMenuFont \"fixed\"\n"
                             "IconFont \"fixed\"\nIconManagerFont \"fixed\"\n"
                             "RandomPlacement\nUsePPosition \"on\"\nNoTitle\n";
    pid_ = start_program({"twm", "-display", display, "-f", config.string()}, folder / "twm.log");
    if (pid_ == 0) {
        return;
    }
    // It has taken the screen once it has survived a moment: a second manager, a display it
    // cannot open or a font it cannot load ends it at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
    }
}

WindowManager::~WindowManager() {
    stop_program(pid_);
}

}  // namespace tessovar::bench
